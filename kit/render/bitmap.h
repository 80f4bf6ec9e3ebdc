#pragma once
// An owned block of pixels: the kit's stand-in for a device-independent bitmap handle, and the picture type of
// offscreen painting. Pixels are 32-bit premultiplied ARGB in native byte order, rows packed (stride = width),
// the layout Cairo's ARGB32 images use, so painting into and out of a Bitmap needs no conversion.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/render/ui_types.h"

namespace ui {

class Bitmap {
 public:
  Bitmap() = default;
  // A transparent bitmap; a size below 1 or above 32767 (Cairo's limit) on either side gives an empty bitmap.
  Bitmap(int width, int height);

  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  // Copies are explicit (Clone) so a picture is never duplicated by accident.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap Clone() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
  // Straight-alpha colour at a pixel (premultiplication undone), for readable test expectations.
  Color ColorAt(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  void Fill(Color c);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace ui

namespace kit {
// Offscreen window pictures and the reviewed reference images of tests are the same kind of pixel block.
using Image = ui::Bitmap;
}  // namespace kit
