#pragma once
// Comparing a painted picture with a reviewed reference image. Small differences (font rasteriser or rounding
// changes) pass; a moved, recoloured or missing element does not.

#include <string>

#include "kit/render/bitmap.h"

namespace kit {

struct CompareTolerance {
  int channel = 2;                 // a pixel differs when any of A, R, G, B differs by more than this
  double max_fraction = 0.002;     // of all pixels that may differ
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
