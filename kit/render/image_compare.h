#pragma once
// Comparing a painted picture with a reviewed reference image, pixel by pixel: a pixel matches when none of its
// channels moved further than a rasteriser's rounding does, and the pictures match when every pixel does. So a
// moved, recoloured or missing element fails however small it is beside the whole picture (a combo's arrow on a
// full window), while anti-aliasing that lands a step apart passes.

#include <string>

#include "kit/render/bitmap.h"

namespace kit {

struct CompareTolerance {
  // A pixel differs when any of A, R, G, B differs by more than this. The kit's pictures repainted in the
  // RelWithDebInfo, Release and Debug sanitizer builds, and read back from the X server against the offscreen
  // paint, differ by 0; 2 leaves room for a rasteriser rounding a step the other way.
  int channel = 2;
  // Of all pixels, how many may differ: none, unless a picture from an outside renderer (a web page) needs it.
  double max_fraction = 0.0;
};

struct ImageDifference {
  bool same_size = false;
  long differing_pixels = 0;
  long total_pixels = 0;
  int max_channel_delta = 0;
  bool Within(const CompareTolerance& tolerance) const;
};

ImageDifference CompareImages(const Image& actual, const Image& expected, const CompareTolerance& tolerance = {});

// Red where the pictures differ beyond the tolerance, a faint grey copy of the expected picture elsewhere.
Image MakeDiffImage(const Image& actual, const Image& expected, const CompareTolerance& tolerance = {});

// Compares with the PNG at reference_path. On a mismatch (or a missing reference) writes "<name>.actual.png" and,
// when sizes agree, "<name>.diff.png" into output_folder (created if needed) and explains in *message.
// With the environment variable VZ_UPDATE_REFERENCE_IMAGES=1 a missing or different reference is (re)written
// instead and the call succeeds: for making new references, which are then reviewed before they are kept.
bool MatchesReferenceImage(const Image& actual, const std::string& reference_path, const std::string& output_folder,
                           std::string* message, const CompareTolerance& tolerance = {});

}  // namespace kit
