#pragma once
// Painting into a picture in memory: the same IRenderContext a window paints with, over an image of a given size.
// Tests paint controls and windows here and compare the result with reviewed reference images.

#include <memory>
#include <string>

#include "kit/render/bitmap.h"
#include "kit/render/render_context.h"

namespace kit {

class ImageCache;

// What a render context needs besides its surface.
struct RenderOptions {
  int dpi_percent = 100;            // the window's scale: picks picture variants and scales descriptor rects
  std::string skin_folder = "cef";  // the window's folder under the theme root ("cef", "menu", "toast")
  ImageCache* images = nullptr;     // decoded pictures; without one every DrawImage paints nothing
};

class OffscreenCanvas {
 public:
  // A transparent picture; sizes below 1 are raised to 1.
  OffscreenCanvas(int width, int height, const RenderOptions& options);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  ui::IRenderContext& Context();
  // A copy of what has been painted so far.
  Image Snapshot();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
