/*
 * Turns a Range header and a representation size into a plan. PlanByteRange checks the unit and
 * splits the comma list, and only a single non-empty element goes on to PlanOne, which resolves
 * the suffix, open and closed forms against the size. Positions must be plain decimal digits, so
 * anything else in an element makes it unsatisfiable.
 */
#include "devportal/byte_range.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace devportal {

namespace {

constexpr std::string_view kBytesUnit = "bytes";

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Decimal digits only (no sign, no blanks) that fit 64 bits.
std::optional<std::uint64_t> ParsePosition(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // A position too large for 64 bits fails as out of range, so it is refused rather than wrapped.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ByteRange Unsatisfiable() { return {ByteRange::Kind::Unsatisfiable, 0, 0}; }

// One range of the list: "first-last", "first-" or "-suffix".
ByteRange PlanOne(std::string_view element, std::uint64_t size) {
  const size_t dash = element.find('-');
  if (dash == std::string_view::npos) return Unsatisfiable();
  const std::string_view firstText = element.substr(0, dash);
  const std::string_view lastText = element.substr(dash + 1);
  if (firstText.empty()) {
    const auto suffix = ParsePosition(lastText);
    if (!suffix || *suffix == 0 || size == 0) return Unsatisfiable();
    // Size 100 with "-30" gives first 70 and length 30; "-500" takes all 100 bytes from 0.
    const std::uint64_t length = std::min(*suffix, size);
    return {ByteRange::Kind::Part, size - length, length};
  }
  const auto first = ParsePosition(firstText);
  if (!first) return Unsatisfiable();
  // An open range "10-" on 100 bytes runs to 99, giving length 90; "10-500" is cut to the same.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    const auto given = ParsePosition(lastText);
    if (!given || *given < *first) return Unsatisfiable();
    last = std::min(*given, last);
  }
  // Checked after last is settled, so size 0 makes every form unsatisfiable; past this point last
  // is at least first, so the length cannot wrap.
  if (*first >= size) return Unsatisfiable();
  return {ByteRange::Kind::Part, *first, last - *first + 1};
}

}  // namespace

ByteRange PlanByteRange(std::string_view rangeHeader, std::uint64_t size) {
  const size_t equals = rangeHeader.find('=');
  if (equals == std::string_view::npos) return {};
  // No '=' or another unit (compared ignoring ASCII case and surrounding blanks) means Range is
  // ignored.
  if (!EqualsIgnoringAsciiCase(TrimBlanks(rangeHeader.substr(0, equals)), kBytesUnit)) return {};
  // A list may hold empty elements ("bytes=0-1,,"): only the others count.
  std::string_view rest = rangeHeader.substr(equals + 1);
  std::optional<std::string_view> only;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view element = TrimBlanks(rest.substr(0, comma));
    if (!element.empty()) {
      if (only) return {};  // several ranges: served whole
      only = element;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Only empty elements, as in "bytes=" or "bytes=,", leave nothing to serve.
  if (!only) return Unsatisfiable();
  return PlanOne(*only, size);
}

}  // namespace devportal
