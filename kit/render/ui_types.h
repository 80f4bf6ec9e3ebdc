#pragma once
// Geometry and colour values shared by the kit's painting, layout and hit testing. Rectangles are half-open
// ([left, right) × [top, bottom)) in physical pixels of a window's client area unless a caller says otherwise.

#include <algorithm>
#include <cstdint>

namespace ui {

struct CPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct UiSize {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const UiSize&, const UiSize&) = default;
};

// Four independent side values (margins, paddings, 9-slice corners), left-top-right-bottom as the skins write them.
struct UiMargin {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const UiMargin&, const UiMargin&) = default;
};

struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr UiRect() = default;
  constexpr UiRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr UiRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr UiRect Deflate(const UiMargin& m) const {
    return {left + m.left, top + m.top, right - m.right, bottom - m.bottom};
  }
  // The common part of two rectangles; empty (all zero) when they do not overlap.
  constexpr UiRect Intersect(const UiRect& o) const {
    UiRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.IsEmpty() ? UiRect{} : r;
  }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// A straight (not premultiplied) ARGB colour, 0xAARRGGBB as the skins write "#AARRGGBB".
struct Color {
  std::uint32_t argb = 0;

  static constexpr Color FromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{(std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b};
  }
  constexpr std::uint8_t A() const { return static_cast<std::uint8_t>(argb >> 24); }
  constexpr std::uint8_t R() const { return static_cast<std::uint8_t>(argb >> 16); }
  constexpr std::uint8_t G() const { return static_cast<std::uint8_t>(argb >> 8); }
  constexpr std::uint8_t B() const { return static_cast<std::uint8_t>(argb); }
  constexpr bool IsTransparent() const { return A() == 0; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace ui
