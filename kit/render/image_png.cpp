/*
 * Writes kit pictures to PNG files and reads them back through Cairo's PNG support. Writing lends
 * the picture's pixels to a Cairo surface rather than copying them first. Reading copies Cairo's
 * surface row by row into a new picture and marks RGB24 pixels opaque.
 */
#include "kit/render/image_png.h"

#include <cairo.h>

#include <cstring>
#include <memory>

namespace kit {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using UniqueSurface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace

bool WritePng(const Image& image, const std::string& host_path) {
  // An empty picture has no row 0 to lend, so it is refused before wrapping.
  if (image.IsEmpty()) return false;
  // Cairo only reads the pixels while writing.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.Row(0)));
  UniqueSurface surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.Width(), image.Height(),
                                                            image.Width() * 4));
  return cairo_surface_write_to_png(surface.get(), host_path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::optional<Image> ReadPng(const std::string& host_path) {
  UniqueSurface surface(cairo_image_surface_create_from_png(host_path.c_str()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const cairo_format_t format = cairo_image_surface_get_format(surface.get());
  const int w = cairo_image_surface_get_width(surface.get());
  const int h = cairo_image_surface_get_height(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Only the two 32-bit formats are accepted, because each row is copied as four bytes per pixel.
  if (data == nullptr || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return std::nullopt;
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows are copied one at a time because Cairo's stride may be wider than w*4.
    std::memcpy(image.Row(y), data + static_cast<std::ptrdiff_t>(y) * stride, w * 4u);
    if (format == CAIRO_FORMAT_RGB24) {
      for (int x = 0; x < w; ++x) image.Row(y)[x] |= 0xff000000u;  // the unused byte means opaque
    }
  }
  return image;
}

}  // namespace kit
