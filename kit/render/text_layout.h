#pragma once
// Inside the render layer only: the one place that turns (text, font, style, box) into a Pango layout, so that
// measuring and drawing always agree. Cairo font options are fixed (grey antialiasing, no hinting, no hint
// metrics) so pictures are the same on every machine with the same fonts.

#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "kit/render/render_context.h"

namespace kit {

struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using UniquePangoContext = std::unique_ptr<PangoContext, GObjectDeleter>;
using UniquePangoLayout = std::unique_ptr<PangoLayout, GObjectDeleter>;

// The face behind the skins' font name "system": CJK-capable, from fonts-noto-cjk.
inline constexpr const char* kSystemFontFamily = "Noto Sans CJK SC";

// Applies the fixed font options to a Pango context made for Cairo.
void ApplyFontOptions(PangoContext* context);

// The characters Pango is given for text: with kTextSingleLine line breaks are replaced one for one, so indexes
// into the result are indexes into text.
std::wstring TextForLayout(const std::wstring& text, std::uint32_t style);

// A layout for text in font. box_width > 0 bounds the lines (wrapping or ellipsis, per style); box_height > 0
// bounds a wrapped, ellipsised text's height.
UniquePangoLayout MakeTextLayout(PangoContext* context, const std::wstring& text, const ui::FontSpec& font,
                                 int box_width, int box_height, std::uint32_t style);

// Characters the layout shows as "unknown glyph" boxes.
int CountUnknownGlyphs(PangoLayout* layout);

}  // namespace kit
