/*
 * Backs OffscreenCanvas with a Cairo image surface, a Cairo context on it, and a
 * CairoRenderContext that draws through that context. They are created in that order, each
 * depending on the one before. The destructor releases the render context before the others go.
 * Snapshot flushes the surface and copies it into an Image.
 */
#include "kit/render/offscreen_canvas.h"

#include <algorithm>
#include <cstring>

#include "kit/render/cairo_render_context.h"

namespace kit {

struct OffscreenCanvas::Impl {
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
  std::unique_ptr<cairo_t, CairoDeleter> cr;
  std::unique_ptr<CairoRenderContext> context;
};

OffscreenCanvas::OffscreenCanvas(int width, int height, const RenderOptions& options)
    : impl_(std::make_unique<Impl>()) {
  // Cairo cannot make images larger than 32767 pixels a side.
  width = std::clamp(width, 1, 32767);
  height = std::clamp(height, 1, 32767);
  impl_->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  impl_->cr.reset(cairo_create(impl_->surface.get()));
  // The render context receives the raw cairo_t, which cr keeps alive until the canvas is
  // destroyed.
  impl_->context = std::make_unique<CairoRenderContext>(impl_->cr.get(), options);
}

OffscreenCanvas::~OffscreenCanvas() {
  impl_->context.reset();  // unwinds pushed layers while the surface still exists
}

ui::IRenderContext& OffscreenCanvas::Context() { return *impl_->context; }

Image OffscreenCanvas::Snapshot() {
  cairo_surface_t* s = impl_->surface.get();
  // Flushing completes pending drawing before the pixel memory is read directly.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  Image image(w, h);
  if (data == nullptr) return image;  // the surface failed (out of memory): a transparent picture
  // Copied row by row because the surface's stride may exceed w*4.
  for (int y = 0; y < h; ++y) std::memcpy(image.Row(y), data + static_cast<std::ptrdiff_t>(y) * stride, w * 4u);
  return image;
}

}  // namespace kit
