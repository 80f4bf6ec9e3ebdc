/*
 * Turns skin attribute text into typed values. Small helpers trim text, split it on commas or
 * whitespace, and read decimal or hex digits; the public parsers build on them and return nullopt
 * at the first thing they cannot read. Every numeric parser goes through ParseInt, so all numbers
 * share its sign, spacing and magnitude rules. The length, rect and size parsers then scale each
 * number on its own through DpiManager::ScaleInt. Image descriptors are read by DescriptorValue,
 * which finds quoted key=value pairs by plain searching rather than full tokenising.
 */
#include "kit/ui/attribute_parsers.h"

#include "kit/ui/dpi_manager.h"

namespace ui::attr {
namespace {

// Only spaces and tabs are stripped; any other whitespace stays and later fails the digit check.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  return text;
}

// Always yields one part more than the number of commas: "" gives one empty part and "10,,5" gives
// "10", "", "5". Parts are not trimmed here; ParseInt trims them.
std::vector<std::wstring_view> SplitCommas(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
    if (comma == std::wstring_view::npos) return parts;
    start = comma + 1;
  }
}

// Reads a list of 1..max_count numbers; nullopt when any is unreadable or there are too many.
std::optional<std::vector<int>> ParseIntList(std::wstring_view text, size_t max_count) {
  auto parts = SplitCommas(text);
  // Checked before any number is read, so "1,2,3,4,5" with a limit of 4 fails at once. Empty text
  // still reaches ParseInt as one empty part and fails there, which is what keeps the minimum at
  // one.
  if (parts.size() > max_count) return std::nullopt;
  std::vector<int> values;
  for (auto part : parts) {
    auto value = ParseInt(part);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The value of key='…' (or key="…") inside a descriptor, when present.
std::optional<std::wstring_view> DescriptorValue(std::wstring_view descriptor, std::wstring_view key) {
  size_t pos = 0;
  while ((pos = descriptor.find(key, pos)) != std::wstring_view::npos) {
    // A match counts only at the very start or after a space, so source is not found inside
    // mysource. After a rejected match the search resumes just past the key.
    bool starts_word = pos == 0 || descriptor[pos - 1] == L' ';
    size_t eq = pos + key.size();
    if (starts_word && eq + 1 < descriptor.size() && descriptor[eq] == L'=' &&
        (descriptor[eq + 1] == L'\'' || descriptor[eq + 1] == L'"')) {
      wchar_t quote = descriptor[eq + 1];
      size_t end = descriptor.find(quote, eq + 2);
      // An unterminated quote ends the search with nullopt instead of trying later matches.
      if (end == std::wstring_view::npos) return std::nullopt;
      // The value excludes both quotes, so source='0,0,5,5' yields 0,0,5,5.
      return descriptor.substr(eq + 2, end - eq - 2);
    }
    pos = eq;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ParseInt(std::wstring_view text) {
  // Trimming happens before the sign is read, so "- 5" fails because the space after the minus is
  // not a digit.
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && text.front() == L'-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
    // Checked after every digit, so a long run like 99999999999 stops early and the long long
    // never overflows. The limit is on the magnitude, so -100000 is accepted.
    if (value > kMaxDesignValue) return std::nullopt;
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<Length> ParseLength(std::wstring_view text) {
  text = Trim(text);
  if (text == L"auto") return Length::Auto();
  if (text == L"stretch") return Length::Stretch();
  auto value = ParseInt(text);
  // Negative lengths are rejected here although ParseInt allows them. The keywords above match
  // case-sensitively, so "Auto" fails.
  if (!value || *value < 0) return std::nullopt;
  return Length::Fixed(DpiManager::ScaleInt(*value));
}

std::optional<UiMargin> ParseRectList(std::wstring_view text) {
  auto values = ParseIntList(text, 4);
  if (!values) return std::nullopt;
  // Pads missing trailing values with zero, so "20,15" becomes 20,15,0,0. Negative values pass
  // through and are scaled like the rest.
  values->resize(4, 0);
  const auto& v = *values;
  return UiMargin{DpiManager::ScaleInt(v[0]), DpiManager::ScaleInt(v[1]), DpiManager::ScaleInt(v[2]),
                  DpiManager::ScaleInt(v[3])};
}

std::optional<UiSize> ParseSizePair(std::wstring_view text) {
  auto values = ParseIntList(text, 2);
  // Needs exactly two non-negative numbers; a single number or three numbers fail.
  if (!values || values->size() != 2 || (*values)[0] < 0 || (*values)[1] < 0) return std::nullopt;
  return UiSize{DpiManager::ScaleInt((*values)[0]), DpiManager::ScaleInt((*values)[1])};
}

std::optional<Color> ParseHexColor(std::wstring_view text) {
  text = Trim(text);
  if (text.empty() || text.front() != L'#') return std::nullopt;
  text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : text) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // At most eight digits are read, so the shifts fit in 32 bits and nothing is lost.
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  // Six digits carry no alpha, so opaque ff goes into the top byte: #3d86f8 becomes 0xff3d86f8.
  if (text.size() == 6) value |= 0xff000000u;
  return Color{value};
}

std::optional<bool> ParseBool(std::wstring_view text) {
  text = Trim(text);
  if (text == L"true") return true;
  if (text == L"false") return false;
  return std::nullopt;
}

std::optional<HorAlign> ParseHorAlign(std::wstring_view text) {
  text = Trim(text);
  if (text == L"left") return HorAlign::kLeft;
  if (text == L"center") return HorAlign::kCenter;
  if (text == L"right") return HorAlign::kRight;
  return std::nullopt;
}

std::optional<VerAlign> ParseVerAlign(std::wstring_view text) {
  text = Trim(text);
  if (text == L"top") return VerAlign::kTop;
  if (text == L"center") return VerAlign::kCenter;
  if (text == L"bottom") return VerAlign::kBottom;
  return std::nullopt;
}

std::optional<std::uint32_t> ParseTextAlign(std::wstring_view text) {
  // The defaults apply to any axis that no token names. A later token for the same axis overrides
  // an earlier one, and the order between axes does not matter.
  std::uint32_t horizontal = kTextLeft;
  std::uint32_t vertical = kTextTop;
  auto tokens = SplitList(text);
  // Empty or whitespace-only text has no tokens and is rejected rather than yielding the defaults.
  if (tokens.empty()) return std::nullopt;
  for (const auto& token : tokens) {
    if (token == L"left") horizontal = kTextLeft;
    else if (token == L"center") horizontal = kTextCenter;
    else if (token == L"right") horizontal = kTextRight;
    else if (token == L"top") vertical = kTextTop;
    else if (token == L"vcenter") vertical = kTextVCenter;
    else if (token == L"bottom") vertical = kTextBottom;
    else return std::nullopt;
  }
  return horizontal | vertical;
}

std::optional<CursorType> ParseCursor(std::wstring_view text) {
  text = Trim(text);
  if (text == L"arrow") return CursorType::kArrow;
  if (text == L"hand") return CursorType::kHand;
  if (text == L"ibeam") return CursorType::kIBeam;
  return std::nullopt;
}

std::vector<std::wstring> SplitList(std::wstring_view text) {
  std::vector<std::wstring> items;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(L" \t", pos);
    if (end == std::wstring_view::npos) end = text.size();
    // Runs of spaces or tabs produce empty spans, which are skipped here.
    if (end > pos) items.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return items;
}

std::wstring ImageDescriptorFile(std::wstring_view descriptor) {
  // Text without any '=' is taken as a bare path.
  if (descriptor.find(L'=') == std::wstring_view::npos) return std::wstring(Trim(descriptor));
  auto file = DescriptorValue(descriptor, L"file");
  return file ? std::wstring(*file) : std::wstring();
}

std::optional<UiSize> ImageDescriptorSourceSize(std::wstring_view descriptor) {
  auto source = DescriptorValue(descriptor, L"source");
  if (!source) return std::nullopt;
  auto values = ParseIntList(*source, 4);
  if (!values || values->size() != 4) return std::nullopt;
  const auto& v = *values;
  // Reversed corners are rejected. The size is right minus left and bottom minus top, so
  // 56,0,112,20 gives 56 by 20, left unscaled.
  if (v[2] < v[0] || v[3] < v[1]) return std::nullopt;
  return UiSize{v[2] - v[0], v[3] - v[1]};
}

}  // namespace ui::attr
