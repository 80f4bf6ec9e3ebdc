/*
 * Splits version texts into numeric parts and decides whether an installed version is older than
 * the catalogue's. ParseVersionParts walks the text from digit to dot, handing each piece to
 * ConvertPart. NeedsUpdate compares the two part lists only after the avoid set and ignore list
 * have been asked, and the overload without them passes the process-wide instances.
 */
#include "software/version_rules.h"

#include <cstddef>
#include <limits>

#include "software/avoid_update_config_mgr.h"
#include "software/ignore_update_config.h"

namespace software {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The leading digits as an unsigned 64-bit number, as the runtime's base-10 conversion reads them.
std::uint64_t ConvertPart(std::wstring_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  std::size_t used = 0;
  bool overflow = false;
  for (; used < text.size() && IsDigit(text[used]); ++used) {
    const auto digit = static_cast<std::uint64_t>(text[used] - L'0');
    // Tests before multiplying so value * 10 + digit cannot wrap. With value 1844674407370955161,
    // digit 5 still fits and gives the 64-bit maximum, while digit 6 sets overflow. Later digits
    // are still consumed.
    if (value > (kMax - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (used == 0) return kVersionPartNoDigit;
  return overflow ? kVersionPartOverflow : value;
}

}  // namespace

std::vector<std::uint64_t> ParseVersionParts(std::wstring_view text) {
  std::vector<std::uint64_t> parts;
  constexpr std::size_t npos = std::wstring_view::npos;
  std::size_t position = 0;
  std::size_t dot = text.find(L'.');
  while (true) {
    while (position < text.size() && !IsDigit(text[position])) ++position;
    if (position >= text.size()) break;
    // Take "1.a.3": after 1, the skip passes 'a' and the dot at index 3, so this part runs to the
    // end and "3" is read twice, giving {1,3,3}.
    const bool dotAfterDigit = dot != npos && dot > position;
    const std::size_t end = dotAfterDigit ? dot : text.size();
    parts.push_back(ConvertPart(text.substr(position, end - position)));
    if (dot == npos) break;
    position = dot + 1;
    // For "1." the dot is the last character, so the search ends here and the next pass breaks
    // with {1}.
    dot = position < text.size() ? text.find(L'.', position) : npos;
  }
  return parts;
}

bool StartsLikeVersion(std::wstring_view text) {
  return !text.empty() && (text.front() == L'.' || IsDigit(text.front()));
}

bool NeedsUpdate(std::int32_t softid, std::wstring_view installed, std::wstring_view catalogue) {
  return NeedsUpdate(softid, installed, catalogue, CAvoidUpdateConfigMgr::GetInstance(),
                     CIgnoreUpdateConfig::GetInstance());
}

bool NeedsUpdate(std::int32_t softid, std::wstring_view installed, std::wstring_view catalogue,
                 const CAvoidUpdateConfigMgr& avoid, const CIgnoreUpdateConfig& ignore) {
  if (avoid.IsAvoided(softid)) return false;
  if (ignore.IsIgnored(softid, catalogue)) return false;
  if (installed.empty() || catalogue.empty()) return false;
  const std::vector<std::uint64_t> have = ParseVersionParts(installed);
  const std::vector<std::uint64_t> offered = ParseVersionParts(catalogue);
  const std::size_t common = have.size() < offered.size() ? have.size() : offered.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (have[i] != offered[i]) return have[i] < offered[i];
  }
  return have.size() < offered.size();
}

}  // namespace software
