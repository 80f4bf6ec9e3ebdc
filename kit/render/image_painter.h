#pragma once
// Inside the render layer only: drawing decoded pictures with Cairo, the descriptor rules applied.

#include <cairo.h>

#include "kit/render/bitmap.h"
#include "kit/render/decoded_image.h"
#include "kit/render/image_descriptor.h"

namespace kit {

// The kit's one DPI rounding rule: floor((v·p + 50) / 100) for v ≥ 0, mirrored below 0.
int ScaleByPercent(int value, int percent);

enum class PieceFill { kStretch, kTile };

// Draws the part src of a picture onto dest. Stretched axes map src onto dest exactly; tiled axes repeat src at
// tile_scale (physical pixels per picture pixel). Pixel-exact when nothing is scaled.
void PaintPicturePiece(cairo_t* cr, const Image& picture, const ui::UiRect& src, const ui::UiRect& dest,
                       PieceFill x_fill, PieceFill y_fill, double tile_scale, double alpha);

// Draws a descriptor's picture over control_rect for a window at dpi_percent. False when nothing could be drawn
// (a source outside the picture, an empty destination).
bool PaintDescriptorImage(cairo_t* cr, const DecodedImage& image, int frame, const ImageDescriptor& descriptor,
                          const ui::UiRect& control_rect, int dpi_percent);

}  // namespace kit
