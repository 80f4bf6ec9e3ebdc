#pragma once
// Icon files and Windows programs carrying icon groups, made in memory for tests: each picture a solid colour, so a
// test sees from a decoded pixel which picture was taken.

#include <cstdint>
#include <string>
#include <vector>

namespace icon_test {

struct Picture {
  int side = 0;            // 256 is written as 0, as the formats do
  int bits = 32;           // 32 (colours with alpha) or 8 (a palette of one colour)
  std::uint32_t argb = 0;  // the solid colour
  bool png = false;        // stored as a PNG instead of a bitmap with its mask
};

// The picture's bytes as an icon directory stores them.
std::string PictureBytes(const Picture& picture);
// An icon file holding the pictures in this order.
std::string IconFile(const std::vector<Picture>& pictures);
// A 64-bit Windows program whose resources hold an icon group of these pictures and, when `later_group` is not
// empty, a second group after it (a higher id), which the shell does not show.
std::string ProgramWithIcons(const std::vector<Picture>& pictures, const std::vector<Picture>& later_group = {});

}  // namespace icon_test
