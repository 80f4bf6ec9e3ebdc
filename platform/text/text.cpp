/*
 * Converts text between wide strings and UTF-8, code page 936 (through iconv), UTF-16 and UTF-16LE
 * bytes, and compares and case-folds wide text. Wide text holds one code point per wchar_t, but
 * readers also join a high and a low surrogate stored as two characters. None of the conversions
 * reports an error: bad input becomes kReplacementChar in Unicode output and '?' in code page 936.
 * Comparison follows either UTF-16 unit order or folded character order, and folding of non-ASCII
 * characters uses a lazily created C.UTF-8 locale.
 */
#include "platform/text/text.h"

#include <algorithm>

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

namespace platform::text {
namespace {

bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Writes 1 to 4 bytes. Callers must first replace surrogates and values above U+10FFFF. For
// example, U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one wide character as a code point, joining a stored surrogate pair. Returns the count consumed.
std::size_t ReadCodePoint(std::wstring_view wide, std::size_t i, std::uint32_t& cp) {
  cp = static_cast<std::uint32_t>(wide[i]);
  if (IsHighSurrogate(cp) && i + 1 < wide.size() && IsLowSurrogate(static_cast<std::uint32_t>(wide[i + 1]))) {
    // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high
    // surrogate with no low one after it is returned alone.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(wide[i + 1]) - 0xDC00);
    return 2;
  }
  return 1;
}

// Reads wide text as the UTF-16 code units it stands for, the way WideToUtf16 writes them.
class Utf16UnitReader {
 public:
  explicit Utf16UnitReader(std::wstring_view text) : text_(text) {}
  bool AtEnd() const { return index_ == text_.size(); }
  // A supplementary character takes two calls. The first returns the high surrogate and keeps
  // index_ in place; the second returns the low one and moves on, so U+1F600 gives D83D then DE00.
  // Stored surrogates pass through as single units.
  std::uint32_t Next() {
    const auto cp = static_cast<std::uint32_t>(text_[index_]);
    if (cp < 0x10000 || cp > 0x10FFFF) {
      ++index_;
      return cp > 0x10FFFF ? kReplacementChar : cp;
    }
    if (!lowNext_) {
      lowNext_ = true;
      return 0xD800 + ((cp - 0x10000) >> 10);
    }
    lowNext_ = false;
    ++index_;
    return 0xDC00 + ((cp - 0x10000) & 0x3FF);
  }

 private:
  std::wstring_view text_;
  std::size_t index_ = 0;
  bool lowNext_ = false;
};

// RAII holder of one iconv conversion descriptor. iconv descriptors are not thread-safe, so each
// conversion opens its own; opening is cheap next to the conversions the program makes.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  // iconv_open reports failure as (iconv_t)-1, which must not be closed.
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Encodes one code point to code page 936; false when the code page lacks it.
bool EncodeAnsiChar(iconv_t cd, std::uint32_t cp, std::string& out) {
  char32_t in = cp;
  char buf[8];
  char* inPtr = reinterpret_cast<char*>(&in);
  std::size_t inLeft = sizeof(in);
  char* outPtr = buf;
  std::size_t outLeft = sizeof(buf);
  // Resets the shift state so nothing left from an earlier call affects this character.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  out.append(buf, static_cast<std::size_t>(outPtr - buf));
  return true;
}

locale_t FoldingLocale() {
  static locale_t loc = [] {
    // Created once; newlocale gives 0 when C.UTF-8 is missing, and the case functions then leave
    // non-ASCII characters unchanged.
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  // Every file load goes through here: size the result once (never more characters than bytes) and write
  // through a pointer, with a fast path for ASCII.
  std::wstring out(utf8.size(), L'\0');
  wchar_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      *o++ = static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    std::uint32_t min;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, fall to the else
    // branch. C0 and C1 can only start overlong forms, and F5 and above would exceed U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2; cp = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3; cp = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4; cp = b & 0x07; min = 0x10000;
    } else {
      *o++ = kReplacementChar;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char c = s[i + k];
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (k < len || cp < min || cp > 0x10FFFF || IsSurrogate(cp)) {
      // A broken sequence yields one replacement and resumes at the first byte that did not fit.
      *o++ = kReplacementChar;
      // For example, E2 82 41 stops at k = 2, giving one U+FFFD and resuming at 41. A complete but
      // invalid sequence skips only its lead byte, so ED A0 80 (U+D800) gives three replacements.
      i += (k > 1 && k < len) ? k : 1;
      continue;
    }
    *o++ = static_cast<wchar_t>(cp);
    i += len;
  }
  // Trims the unused tail of the buffer sized at the start.
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size();) {
    std::uint32_t cp;
    i += ReadCodePoint(wide, i, cp);
    // Lone surrogates and values above U+10FFFF become U+FFFD, so AppendUtf8 only receives valid
    // scalar values.
    if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacementChar;
    AppendUtf8(out, cp);
  }
  return out;
}

std::wstring AnsiToWide(std::string_view ansi) {
  std::wstring out;
  out.reserve(ansi.size());
  // ASCII bytes skip iconv, so ASCII text still converts when the CP936 descriptor cannot be
  // opened; every other byte then becomes '?'.
  IconvHandle cd("UTF-32LE", "CP936");
  const auto* s = reinterpret_cast<const unsigned char*>(ansi.data());
  std::size_t i = 0;
  while (i < ansi.size()) {
    if (s[i] < 0x80) {
      out += static_cast<wchar_t>(s[i]);
      ++i;
      continue;
    }
    if (!cd.valid()) {
      out += L'?';
      ++i;
      continue;
    }
    // One character is one byte (0x80 is the euro sign) or a lead byte and a trail byte.
    bool decoded = false;
    for (std::size_t len = 1; len <= 2 && i + len <= ansi.size() && !decoded; ++len) {
      char* inPtr = const_cast<char*>(ansi.data() + i);
      std::size_t inLeft = len;
      char32_t cp = 0;
      char* outPtr = reinterpret_cast<char*>(&cp);
      std::size_t outLeft = sizeof(cp);
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      // Success needs exactly the tried bytes consumed and exactly one 4-byte code point written.
      // If both lengths fail, one '?' is written and the next byte is tried as a character of its
      // own.
      if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
          outLeft == 0) {
        out += static_cast<wchar_t>(cp);
        i += len;
        decoded = true;
      }
    }
    if (!decoded) {
      out += L'?';
      ++i;
    }
  }
  return out;
}

std::string WideToAnsi(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  IconvHandle cd("CP936", "UTF-32LE");
  for (std::size_t i = 0; i < wide.size();) {
    std::uint32_t cp;
    i += ReadCodePoint(wide, i, cp);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (IsSurrogate(cp) || cp > 0x10FFFF || !cd.valid() || !EncodeAnsiChar(cd.get(), cp, out)) {
      out += '?';
    }
  }
  return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto cp = static_cast<std::uint32_t>(w);
    // Stored surrogates are copied unchanged, so they can pair up again in Utf16ToWide.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else if (cp > 0x10FFFF) {
      out += static_cast<char16_t>(kReplacementChar);
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const std::uint32_t c = utf16[i];
    // A lone surrogate is kept as a character of its own rather than replaced.
    if (IsHighSurrogate(c) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::wstring Utf16LeBytesToWide(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd final byte is dropped; each pair is read low byte first.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf16ToWide(units);
}

std::string WideToUtf16LeBytes(std::wstring_view wide) {
  std::string out;
  const std::u16string units = WideToUtf16(wide);
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::size_t Utf16Length(std::wstring_view wide) {
  std::size_t n = 0;
  // Matches the size of WideToUtf16's output: L"a\U0001F600" gives 3.
  for (wchar_t w : wide) n += (static_cast<std::uint32_t>(w) >= 0x10000 && static_cast<std::uint32_t>(w) <= 0x10FFFF) ? 2 : 1;
  return n;
}

int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;
  // Past the common prefix the UTF-16 units decide, read in step: a character above U+FFFF counts as its
  // two surrogates, so it can meet a lone surrogate stored as a character of its own.
  Utf16UnitReader left(a.substr(i));
  // Equal wide characters give equal units, so the readers can start at the first difference.
  // U+FF61 against U+1F600 compares FF61 with D83D and returns 1, although the first code point is
  // the smaller.
  Utf16UnitReader right(b.substr(i));
  while (!left.AtEnd() && !right.AtEnd()) {
    const std::uint32_t l = left.Next();
    const std::uint32_t r = right.Next();
    if (l != r) return l < r ? -1 : 1;
  }
  if (left.AtEnd() && right.AtEnd()) return 0;
  // When one side runs out first, the side with fewer units sorts first.
  return left.AtEnd() ? -1 : 1;
}

wchar_t ToLowerChar(wchar_t c) {
  // ASCII folds by adding or subtracting 32 without the locale: 'A' (0x41) becomes 'a' (0x61).
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  locale_t loc = FoldingLocale();
  return loc ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

wchar_t ToUpperChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  locale_t loc = FoldingLocale();
  return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t ca = ToLowerChar(a[i]);
    const wchar_t cb = ToLowerChar(b[i]);
    // Folded characters compare by numeric value, not by UTF-16 units. After an equal prefix the
    // shorter string sorts first, so L"ab" comes before L"ABC".
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::wstring ToLower(std::wstring_view text) {
  std::wstring out(text);
  // Each character is mapped on its own, so the result always has the input's length.
  for (auto& c : out) c = ToLowerChar(c);
  return out;
}

std::wstring ToUpper(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = ToUpperChar(c);
  return out;
}

}  // namespace platform::text
