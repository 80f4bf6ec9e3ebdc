#include "kit/render/bitmap.h"

namespace ui {

namespace {

std::uint32_t Premultiply(Color c) {
  const std::uint32_t a = c.A();
  auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (mul(c.R()) << 16) | (mul(c.G()) << 8) | mul(c.B());
}

}  // namespace

namespace {
// Cairo's own limit for an image side; nothing larger can be painted or saved.
constexpr int kMaxSide = 32767;
bool Usable(int width, int height) { return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide; }
}  // namespace

Bitmap::Bitmap(int width, int height)
    : width_(Usable(width, height) ? width : 0),
      height_(Usable(width, height) ? height : 0),
      pixels_(static_cast<std::size_t>(width_) * height_, 0u) {}

Bitmap Bitmap::Clone() const {
  // Copied straight from this one's pixels: a cleared block first would write every byte twice.
  Bitmap copy;
  copy.width_ = width_;
  copy.height_ = height_;
  copy.pixels_ = pixels_;
  return copy;
}

Color Bitmap::ColorAt(int x, int y) const {
  const std::uint32_t p = Pixel(x, y);
  const std::uint32_t a = p >> 24;
  if (a == 0) return Color{};
  auto unmul = [a](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
  return Color::FromArgb(static_cast<std::uint8_t>(a), unmul((p >> 16) & 0xff), unmul((p >> 8) & 0xff),
                         unmul(p & 0xff));
}

void Bitmap::SetPixel(int x, int y, Color c) { Row(y)[x] = Premultiply(c); }

void Bitmap::Fill(Color c) { std::fill(pixels_.begin(), pixels_.end(), Premultiply(c)); }

}  // namespace ui
