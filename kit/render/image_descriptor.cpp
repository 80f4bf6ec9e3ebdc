/*
 * Parses an image descriptor, which is either a bare file name or space-separated key=value pairs
 * naming the file, source and dest rectangles, corner margins, fade and tiling flags. SplitPairs
 * splits the text into pairs, and ApplyPair checks and stores each one. Any unreadable value
 * refuses the whole descriptor, and refusals and unknown keys are traced.
 */
#include "kit/render/image_descriptor.h"

#include <cwctype>
#include <vector>

#include "platform/trace/trace.h"

namespace kit {

namespace {

// Upper bound on the magnitude of any parsed number; checking it after each digit also keeps the
// long accumulator from overflowing.
constexpr long kMaxCoordinate = 100000;

void Trace(std::wstring_view what, std::wstring_view text) {
  platform::OutputDebugString(L"image descriptor: " + std::wstring(what) + L": " + std::wstring(text));
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
  return s;
}

bool ParseInt(std::wstring_view s, long* out) {
  s = Trim(s);
  bool negative = false;
  // One leading sign is allowed; a lone sign leaves nothing to parse and fails.
  if (!s.empty() && (s.front() == L'-' || s.front() == L'+')) {
    negative = s.front() == L'-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  long v = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + (c - L'0');
    if (v > kMaxCoordinate) return false;
  }
  *out = negative ? -v : v;
  return true;
}

// Reads up to four comma-separated integers, and missing trailing ones stay 0, so '1,2' gives
// {1,2,0,0}. A fifth value, an empty item such as '1,,2' or a trailing comma refuses the text.
std::optional<ui::UiMargin> ParseFour(std::wstring_view s) {
  long v[4] = {0, 0, 0, 0};
  size_t index = 0;
  while (true) {
    const size_t comma = s.find(L',');
    if (index == 4 || !ParseInt(s.substr(0, comma), &v[index])) return std::nullopt;
    ++index;
    if (comma == std::wstring_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return ui::UiMargin{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

std::optional<ui::UiRect> ParseRect(std::wstring_view s) {
  auto m = ParseFour(s);
  if (!m) return std::nullopt;
  return ui::UiRect{m->left, m->top, m->right, m->bottom};
}

struct Pair {
  std::wstring key;
  std::wstring value;
};

// Splits "k='v' k2=v2 flag" into pairs; false on an unterminated quote or a missing key.
bool SplitPairs(std::wstring_view text, std::vector<Pair>* pairs) {
  size_t i = 0;
  while (true) {
    while (i < text.size() && std::iswspace(text[i])) ++i;
    if (i == text.size()) return true;
    const size_t key_start = i;
    while (i < text.size() && text[i] != L'=' && !std::iswspace(text[i])) ++i;
    Pair pair{std::wstring(text.substr(key_start, i - key_start)), L""};
    if (pair.key.empty()) return false;
    if (i < text.size() && text[i] == L'=') {
      ++i;
      // A quoted value may hold spaces and runs to the next quote of the same kind; an unquoted
      // value stops at whitespace.
      if (i < text.size() && (text[i] == L'\'' || text[i] == L'"')) {
        const wchar_t quote = text[i++];
        const size_t end = text.find(quote, i);
        if (end == std::wstring_view::npos) return false;
        pair.value = text.substr(i, end - i);
        i = end + 1;
      } else {
        const size_t start = i;
        while (i < text.size() && !std::iswspace(text[i])) ++i;
        pair.value = text.substr(start, i - start);
      }
    } else {
      pair.value = L"true";  // a bare key is a flag
    }
    pairs->push_back(std::move(pair));
  }
}

// Applies one pair; false when its value cannot be read (the descriptor is then refused whole).
bool ApplyPair(const Pair& p, ImageDescriptor* d) {
  // A repeated key overwrites the earlier value, so the last one wins.
  if (p.key == L"file" || p.key == L"res") {
    d->file = Trim(p.value);
    return true;
  }
  if (p.key == L"source" || p.key == L"dest") {
    auto rect = ParseRect(p.value);
    if (!rect) return false;
    (p.key == L"source" ? d->source : d->dest) = rect;
    return true;
  }
  if (p.key == L"corner") {
    auto m = ParseFour(p.value);
    // Corner margins must not be negative; source and dest may hold negative numbers.
    if (!m || m->left < 0 || m->top < 0 || m->right < 0 || m->bottom < 0) return false;
    d->corner = *m;
    return true;
  }
  if (p.key == L"fade") {
    long v = 0;
    if (!ParseInt(p.value, &v) || v < 0 || v > 255) return false;
    d->fade = static_cast<int>(v);
    return true;
  }
  if (p.key == L"xtiled" || p.key == L"ytiled" || p.key == L"sourcescale") {
    // Flags accept only the exact words 'true' and 'false'; a bare key arrives here as 'true'.
    const bool on = p.value == L"true";
    if (!on && p.value != L"false") return false;
    if (p.key == L"xtiled") d->xtiled = on;
    if (p.key == L"ytiled") d->ytiled = on;
    return true;
  }
  Trace(L"unknown key skipped", p.key);
  return true;
}

// A descriptor is in pair form when it starts with a key followed by '='.
bool LooksLikePairs(std::wstring_view text) {
  // Only letters may come before the first '=', so a path such as 'skin/images/a=b.png', or 'file
  // = x' with spaces, is taken as a bare file name.
  const size_t eq = text.find(L'=');
  if (eq == std::wstring_view::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    if (!std::iswalpha(text[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<ImageDescriptor> ParseImageDescriptor(std::wstring_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  ImageDescriptor d;
  if (!LooksLikePairs(text)) {
    // In bare form the whole trimmed text is the file, and every other field keeps its default.
    d.file = text;
    return d;
  }
  std::vector<Pair> pairs;
  if (!SplitPairs(text, &pairs)) {
    Trace(L"unreadable", text);
    return std::nullopt;
  }
  for (const Pair& p : pairs) {
    if (!ApplyPair(p, &d)) {
      Trace(L"bad value of " + p.key, text);
      return std::nullopt;
    }
  }
  // A pair form without file or res, or with an empty one, is refused.
  if (d.file.empty()) {
    Trace(L"no file", text);
    return std::nullopt;
  }
  return d;
}

}  // namespace kit
