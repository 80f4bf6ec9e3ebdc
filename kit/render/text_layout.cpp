/*
 * Builds Pango layouts from the kit's text, font and style flags, and counts the glyphs Pango
 * could not find a face for. Describe turns a FontSpec into a font description: an empty family or
 * "system" becomes kSystemFontFamily, and so does any family the context's font map does not list.
 * Flatten replaces line breaks one for one, so single-line text keeps the caller's character
 * indexes. MakeTextLayout joins these with alignment, wrapping, ellipsis and underline. The small
 * deleter types let unique_ptr free each temporary Pango or Cairo object on every return path.
 */
#include "kit/render/text_layout.h"

#include <cctype>
#include <set>

#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace kit {

namespace {

// Each deleter calls the matching free or unref function, so a unique_ptr holding one of these
// objects releases it when it goes out of scope.
struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListDeleter {
  void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
struct IterDeleter {
  void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};
struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

// Lowers ASCII letters byte by byte. In the default C locale, std::tolower leaves bytes of
// multibyte UTF-8 unchanged, so only the ASCII part of a family name becomes case-insensitive.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A family the skins name but this machine lacks would silently become fontconfig's default face, which may have no
// CJK glyphs at all; the kit's own face is the better stand-in. Traced once per name. (Per thread: Pango's default
// font map is.)
std::string InstalledFamilyOr(const std::wstring& family, PangoFontMap* font_map) {
  // Filled on the first call on each thread and never refreshed, so a font installed later is not
  // seen by that thread. If the font map lists no families, the set stays empty and the list is
  // read again on every call.
  thread_local std::set<std::string> installed;
  thread_local std::set<std::string> traced;
  if (installed.empty()) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(font_map, &families, &count);
    for (int i = 0; i < count; ++i) installed.insert(Lower(pango_font_family_get_name(families[i])));
    // Only the array is freed here; the family objects in it belong to the font map.
    g_free(families);
  }
  const std::string name = platform::text::WideToUtf8(family);
  // The match ignores case, but the name is returned as the skin spelled it: "dejavu serif"
  // matches an installed "DejaVu Serif" and is passed on as "dejavu serif".
  if (installed.count(Lower(name)) != 0) return name;
  // insert(...).second is true only the first time a name is seen on this thread. Painting with
  // the same unknown family twice therefore writes a single trace.
  if (traced.insert(name).second) {
    platform::OutputDebugString("font family not installed, the kit's face is used instead: " + name);
  }
  return kSystemFontFamily;
}

std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> Describe(const ui::FontSpec& font,
                                                                       PangoFontMap* font_map) {
  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> d(pango_font_description_new());
  // The comparison with L"system" is exact, so "System" is looked up as an ordinary family and,
  // when not installed, still falls back to the same face.
  const bool system = font.family.empty() || font.family == L"system";
  pango_font_description_set_family(d.get(),
                                    system ? kSystemFontFamily : InstalledFamilyOr(font.family, font_map).c_str());
  // Sizes are pixels; a nonsense size from a skin is kept within what a screen can show.
  const int size = std::clamp(font.size_px, 1, 1000);
  // The absolute size is in device pixels times PANGO_SCALE (1024), so 12 px becomes 12288. The 96
  // dpi resolution set by ApplyFontOptions does not change it.
  pango_font_description_set_absolute_size(d.get(), static_cast<double>(size) * PANGO_SCALE);
  pango_font_description_set_weight(d.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// One visual line: a line break becomes one space ("\r\n" too). Characters keep their places, so caret indexes
// still count the caller's characters.
std::wstring Flatten(const std::wstring& text) {
  // Works on a copy of the same length, so every index into the result is also an index into text.
  std::wstring out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    // "ab\r\ncd" becomes a, b, U+200B, space, c, d. It is still six characters, and index 4 still
    // points to 'c'.
    if (out[i] == L'\r' && i + 1 < out.size() && out[i + 1] == L'\n') {
      out[i] = L'\u200B';  // zero width: the '\n' after it shows as the space
    } else if (out[i] == L'\r' || out[i] == L'\n') {
      // A lone '\r' or '\n' becomes a space, so "two\rthree" becomes "two three".
      out[i] = L' ';
    }
  }
  return out;
}

PangoAlignment Alignment(std::uint32_t style) {
  // Centre is tested first, so a style that has both kTextCenter and kTextRight is centred.
  if (style & ui::kTextCenter) return PANGO_ALIGN_CENTER;
  if (style & ui::kTextRight) return PANGO_ALIGN_RIGHT;
  return PANGO_ALIGN_LEFT;
}

}  // namespace

// Gives Cairo-rendered text the same antialiasing and glyph positions regardless of a machine's
// font settings. Apply it to a context before making the layouts that should use it.
void ApplyFontOptions(PangoContext* context) {
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options.get());
  pango_cairo_context_set_resolution(context, 96.0);
}

std::wstring TextForLayout(const std::wstring& text, std::uint32_t style) {
  // Without kTextSingleLine the text keeps its real breaks, and Pango starts a new line at each
  // one.
  return (style & ui::kTextSingleLine) != 0 ? Flatten(text) : text;
}

UniquePangoLayout MakeTextLayout(PangoContext* context, const std::wstring& text, const ui::FontSpec& font,
                                 int box_width, int box_height, std::uint32_t style) {
  UniquePangoLayout layout(pango_layout_new(context));
  const bool single = (style & ui::kTextSingleLine) != 0;
  // Flattening happens before the conversion to UTF-8, so measuring and drawing see the same
  // characters.
  const std::string utf8 = platform::text::WideToUtf8(TextForLayout(text, style));
  // The byte length is passed explicitly, so Pango does not depend on a terminating NUL.
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  // The family check uses this context's own font map, the one whose installed names are cached
  // per thread.
  pango_layout_set_font_description(layout.get(), Describe(font, pango_context_get_font_map(context)).get());
  if (font.underline) {
    std::unique_ptr<PangoAttrList, AttrListDeleter> attrs(pango_attr_list_new());
    // A newly created attribute covers the whole text, so the underline runs under every
    // character.
    pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.get(), attrs.get());
  }
  pango_layout_set_alignment(layout.get(), Alignment(style));
  const bool ellipsis = (style & ui::kTextEndEllipsis) != 0;
  // kTextSingleLine overrides kTextWordWrap, so flattened text is never wrapped.
  const bool wrap = !single && (style & ui::kTextWordWrap) != 0;
  // A width is set only when wrapping or ellipsising. Otherwise box_width is ignored and each line
  // is as long as its text. WORD_CHAR breaks a word that is longer than the width between its
  // characters.
  if (box_width > 0 && (wrap || ellipsis)) {
    // A box 120 px wide becomes 122880 Pango units.
    pango_layout_set_width(layout.get(), box_width * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    if (ellipsis) pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    // Pango's default height ellipsises each paragraph to one line. Setting a height in Pango
    // units lets wrapped text keep as many lines as fit, with the ellipsis on the last one.
    if (ellipsis && wrap && box_height > 0) pango_layout_set_height(layout.get(), box_height * PANGO_SCALE);
  }
  return layout;
}

// Walks every run on every line. A glyph Pango could not map carries PANGO_GLYPH_UNKNOWN_FLAG, so
// each such character adds one: "a\U0010FFFDb\U0010FFFD" counts 2.
int CountUnknownGlyphs(PangoLayout* layout) {
  int unknown = 0;
  std::unique_ptr<PangoLayoutIter, IterDeleter> iter(pango_layout_get_iter(layout));
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
    // The iterator yields a null run at each line end. In a do-while, continue jumps to the
    // condition, so the iterator still advances.
    if (run == nullptr) continue;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++unknown;
    }
  } while (pango_layout_iter_next_run(iter.get()));
  return unknown;
}

}  // namespace kit
