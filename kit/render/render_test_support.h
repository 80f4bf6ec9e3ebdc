#pragma once
// Helpers shared by this folder's tests: where reference images live and where failed comparisons are written.

#include <gtest/gtest.h>

#include <string>

#include "kit/render/image_compare.h"

namespace kit::rendertest {

// The folder of the small skin tree and the reference images.
inline std::string TestData() { return KIT_RENDER_TESTDATA; }

inline void ExpectMatchesReference(const Image& actual, const std::string& name) {
  std::string message;
  EXPECT_TRUE(MatchesReferenceImage(actual, TestData() + "/reference/" + name, KIT_RENDER_TEST_OUTPUT, &message))
      << message;
}

// Bounding box of the pixels that are not fully transparent; empty when there are none.
inline ui::UiRect InkBounds(const Image& image) {
  ui::UiRect box{image.Width(), image.Height(), 0, 0};
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if ((image.Pixel(x, y) >> 24) == 0) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  }
  return box.IsEmpty() ? ui::UiRect{} : box;
}

}  // namespace kit::rendertest
