/*
 * Trimming, splitting, code-page conversion, URL encoding and size formatting over std::string and
 * std::wstring. The trim and split templates serve both widths and compare each character only
 * with the six ASCII blanks, so wider blank characters stay as text. FormatSizeText picks a unit
 * from the SizeUnit table and builds its digits with std::to_wstring alone.
 */
#include "foundation/helpers/text_helpers.h"

#include "platform/text/text.h"

namespace {

template <class Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class String>
void TrimText(String& text) {
  // The end is found first, so the start scan stops at it and an all-blank text ends up empty.
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsBlank(text[start])) ++start;
  text = text.substr(start, end - start);
}

template <class String>
std::vector<String> SplitTrimmed(const String& text, typename String::value_type separator) {
  std::vector<String> pieces;
  size_t pieceStart = 0;
  // The loop runs one past the last character, so the end of the text closes the final piece as a
  // separator would.
  for (size_t i = 0; i <= text.size(); ++i) {
    bool atSeparator = i < text.size() && text[i] == separator;
    if (!atSeparator && i < text.size()) continue;
    String piece = text.substr(pieceStart, i - pieceStart);
    TrimText(piece);
    // Trace " x ; ;y" with ';': "x" and "" end at separators and are kept, and the last piece "y"
    // is kept because pieces is not empty. For "" or "  " the only piece is an empty last one with
    // nothing kept before it, so the result is empty.
    if (atSeparator || !pieces.empty() || !piece.empty()) pieces.push_back(std::move(piece));
    pieceStart = i + 1;
  }
  return pieces;
}

// A unit is chosen once the byte count reaches threshold (powers of 1000), and the count is then
// divided by divisor (powers of 1024).
struct SizeUnit {
  std::uint64_t threshold;
  float divisor;
  const wchar_t* name;
};

// Scans from GB down and takes the first threshold reached. Counts below 1000 fall back to KB, but
// FormatSizeText handles those before it calls here.
const SizeUnit& ChooseUnit(std::uint64_t byteCount) {
  static const SizeUnit units[] = {
      {1000000000ull, 1073741824.0f, L"GB"},
      {1000000ull, 1048576.0f, L"MB"},
      {1000ull, 1024.0f, L"KB"},
  };
  for (const SizeUnit& unit : units) {
    if (byteCount >= unit.threshold) return unit;
  }
  return units[2];
}

}  // namespace

void Trim(std::wstring& text) { TrimText(text); }
void Trim(std::string& text) { TrimText(text); }

std::vector<std::wstring> SplitAndTrim(const std::wstring& text, wchar_t separator) {
  return SplitTrimmed(text, separator);
}

std::vector<std::string> SplitBySemicolon(const std::string& text) { return SplitTrimmed(text, ';'); }

std::vector<std::wstring> SplitByDelimiters(const std::wstring& text, const std::wstring& delimiters) {
  std::vector<std::wstring> pieces;
  // Leading delimiters are skipped, and after each run the next start skips the whole stretch of
  // delimiters, so empty runs never appear.
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::wstring::npos) {
    size_t end = text.find_first_of(delimiters, start);
    pieces.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    start = end == std::wstring::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

std::string Utf8ToAnsi(const std::string& utf8) {
  return platform::text::WideToAnsi(platform::text::Utf8ToWide(utf8));
}

std::string WideToAnsi(const std::wstring& wide) { return platform::text::WideToAnsi(wide); }

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Using unsigned char keeps bytes above 0x7F positive, so c >> 4 stays within 0..15 as an index
  // into kHex; '/' (0x2F) becomes "%2F".
  for (unsigned char c : text) {
    bool asciiAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (asciiAlnum) {
      encoded += static_cast<char>(c);
    } else if (IsBlank(c)) {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

// Digits only: the C library's "%.1f" would write the decimal separator of the process locale ("0,9KB" once the
// window toolkit adopts a German one), and the tenths are whole numbers already.
std::wstring FormatSizeText(std::uint64_t byteCount) {
  if (byteCount == 0) return L"0KB";
  if (byteCount <= 999) return std::to_wstring(byteCount) + L"B";
  const SizeUnit& unit = ChooseUnit(byteCount);
  // Example: 1536 bytes picks KB; 1536 / 1024 = 1.5, tenths 15, giving "1.5KB". For 1000 bytes,
  // 0.9765625 gives tenths 9, so "0.9KB".
  const float units = static_cast<float>(byteCount) / unit.divisor;
  const auto tenths = static_cast<std::uint64_t>(units * 10);
  if (units < 100) return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + unit.name;
  // From 100 units on, only the tenths digit decides the rounding. 153907 bytes is 150.2998 KB,
  // tenths 1502, so the result is 151KB. 102400 bytes is exactly 100, so 100KB. A fraction under
  // one tenth is dropped.
  const std::uint64_t whole = static_cast<std::uint64_t>(units) + (tenths % 10 != 0 ? 1 : 0);
  return std::to_wstring(whole) + unit.name;
}
