/*
 * Converts between the hive text format's escaped strings and UTF-16. UnescapeText copies plain
 * ASCII a run at a time, stopping at bytes a StopTable marks, and decodes UTF-8 and backslash
 * escapes at those stops. EscapeText writes the escapes back, padding digit escapes so the next
 * character is never read into them.
 */
#include "platform/registry/hive_escape.h"

#include <array>
#include <cstdint>

namespace platform::registry {
namespace {

// Stands in for each byte or sequence that is not valid UTF-8; the caller's bad flag is then set.
constexpr char16_t kReplacement = 0xFFFD;

// The C escape letter of a control character, or 0 when it has none.
char ControlEscape(char16_t c) {
  switch (c) {
    case 7:
      return 'a';
    case 8:
      return 'b';
    case 9:
      return 't';
    case 10:
      return 'n';
    case 11:
      return 'v';
    case 12:
      return 'f';
    case 13:
      return 'r';
    case 27:
      return 'e';
    default:
      return 0;
  }
}

// The inverse of ControlEscape; 0 means no control letter, which is why NUL is only reached
// through an octal escape.
char16_t ControlFromEscape(char letter) {
  switch (letter) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 't':
      return 9;
    case 'n':
      return 10;
    case 'v':
      return 11;
    case 'f':
      return 12;
    case 'r':
      return 13;
    case 'e':
      return 27;
    default:
      return 0;
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One UTF-8 sequence at text[i]; returns the bytes used (at least 1).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, std::u16string& out, bool& bad) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t minimum = 0;
  // Leads C0 and C1 would only start overlong two-byte forms, and leads above F4 only code points
  // past U+10FFFF, so these and stray continuation bytes keep length 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  }
  if (length == 0 || i + length > text.size()) {
    bad = true;
    out.push_back(kReplacement);
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    // Only the lead byte is replaced and used up, so the byte that broke the sequence is read
    // again as the start of the next one.
    if (!IsContinuation(c)) {
      bad = true;
      out.push_back(kReplacement);
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // A sequence that is well formed but overlong, a surrogate or past U+10FFFF is used up whole, as
  // one U+FFFD.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    bad = true;
    out.push_back(kReplacement);
    return length;
  }
  // Code points past the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
  // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
  return length;
}

const char kHexDigits[] = "0123456789abcdef";

// Collects digits lowest first, pads with zeros to minDigits, then appends them in reverse: 0xE9
// with four digits gives "00e9".
void AppendHex(std::uint32_t value, int minDigits, std::string& out) {
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < minDigits) buffer[n++] = '0';
  while (n > 0) out.push_back(buffer[--n]);
}

void AppendOctal(std::uint32_t value, int minDigits, std::string& out) {
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value != 0);
  while (n < minDigits) buffer[n++] = '0';
  while (n > 0) out.push_back(buffer[--n]);
}

bool IsAsciiHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The bytes that end a run of plain text: the terminator, '\\' and everything past ASCII.
using StopTable = std::array<bool, 256>;

constexpr StopTable MakeStops(char terminator) {
  StopTable stops{};
  for (int c = 0x80; c < 256; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['\\'] = true;
  stops[static_cast<unsigned char>(terminator)] = true;
  return stops;
}

// The three usual terminators get fixed tables. Any other terminator rebuilds this thread's table,
// so that reference holds only until the thread's next call with another terminator.
const StopTable& StopsFor(char terminator) {
  static constexpr StopTable kQuote = MakeStops('"');
  static constexpr StopTable kBracket = MakeStops(']');
  static constexpr StopTable kNone = MakeStops('\0');
  if (terminator == '"') return kQuote;
  if (terminator == ']') return kBracket;
  if (terminator == '\0') return kNone;
  static thread_local StopTable other;
  other = MakeStops(terminator);
  return other;
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t UnescapeText(std::string_view text, std::size_t start, char terminator, std::u16string& out, bool& bad) {
  const StopTable& stops = StopsFor(terminator);
  std::size_t i = start;
  const std::size_t n = text.size();
  while (i < n) {
    // Most of a hive is plain ASCII: copy runs of it at once.
    std::size_t run = i;
    while (run < n && !stops[static_cast<unsigned char>(text[run])]) ++run;
    if (run > i) {
      const std::size_t at = out.size();
      out.resize(at + (run - i));
      char16_t* to = out.data() + at;
      for (std::size_t k = i; k < run; ++k) *to++ = static_cast<char16_t>(text[k]);
      i = run;
      if (i >= n) break;
    }
    const char c = text[i];
    if (c == terminator) return i + 1;
    if (static_cast<unsigned char>(c) >= 0x80) {
      i += DecodeUtf8(text, i, out, bad);
      continue;
    }
    if (c != '\\' || i + 1 >= n) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    const char e = text[i + 1];
    i += 2;
    if (const char16_t control = ControlFromEscape(e)) {
      out.push_back(control);
    } else if (e == 'x' && i < n && HexDigitValue(text[i]) >= 0) {
      std::uint32_t value = 0;
      for (int digits = 0; digits < 4 && i < n && HexDigitValue(text[i]) >= 0; ++digits, ++i) {
        value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(text[i]));
      }
      out.push_back(static_cast<char16_t>(value));
    } else if (e >= '0' && e <= '7') {
      std::uint32_t value = static_cast<std::uint32_t>(e - '0');
      for (int digits = 1; digits < 3 && i < n && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
        value = value * 8 + static_cast<std::uint32_t>(text[i] - '0');
      }
      out.push_back(static_cast<char16_t>(value));
    } else if (static_cast<unsigned char>(e) >= 0x80) {
      // A backslash before a non-ASCII byte decodes from that byte at i - 1; the -1 takes off the
      // byte that i already stepped over.
      i += DecodeUtf8(text, i - 1, out, bad) - 1;
    } else {
      // "\\", "\"", "\[", "\]" and any escape the format does not know: the character itself.
      out.push_back(static_cast<char16_t>(e));
    }
  }
  return std::string_view::npos;
}

std::size_t EscapeText(std::u16string_view units, std::string_view quotes, std::string& out) {
  const std::size_t before = out.size();
  const std::size_t n = units.size();
  const char open = quotes.empty() ? '\\' : quotes.front();
  const char close = quotes.empty() ? '\\' : quotes.back();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    // UnescapeText reads up to four hex or three octal digits, so an escape before such a digit is
    // padded to full width. U+00E9 then '1' becomes "\x00e91", where "\xe91" would read back as
    // U+0E91.
    const bool hexFollows = i + 1 < n && IsAsciiHexDigit(units[i + 1]);
    // Each UTF-16 unit is escaped alone, so a surrogate pair goes out as two \x escapes and reads
    // back as the same two units.
    if (c > 127) {
      out += "\\x";
      AppendHex(c, hexFollows ? 4 : 1, out);
    } else if (c < 32) {
      out.push_back('\\');
      if (const char letter = ControlEscape(c)) {
        out.push_back(letter);
      } else {
        // A control character with no letter needs at most two octal digits; before an octal digit
        // it gets three, as "\0015" for U+0001 then '5'.
        const bool octalFollows = i + 1 < n && units[i + 1] >= u'0' && units[i + 1] <= u'7';
        AppendOctal(c, octalFollows ? 3 : 1, out);
      }
    } else {
      const char ascii = static_cast<char>(c);
      if (ascii == '\\' || ascii == open || ascii == close) out.push_back('\\');
      out.push_back(ascii);
    }
  }
  return out.size() - before;
}

}  // namespace platform::registry
