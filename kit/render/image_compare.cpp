/*
 * Compares a painted Image with a reference PNG pixel by pixel and reports how they differ.
 * CompareImages counts pixels whose largest channel difference exceeds the tolerance, and
 * ImageDifference::Within turns that count into a verdict. MatchesReferenceImage ties these to
 * files: it reads the reference and returns early on a match. Otherwise it rewrites the reference
 * in update mode, or writes the actual picture and a MakeDiffImage picture and explains the result
 * in the message.
 */
#include "kit/render/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kit/render/image_png.h"

namespace kit {

namespace {

// Largest absolute difference over the four 8-bit channels of two packed pixels; 0xff102030
// against 0xff10202d gives 3.
int ChannelDelta(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    worst = std::max(worst, std::abs(da));
  }
  return worst;
}

bool UpdateRequested() {
  const char* v = std::getenv("VZ_UPDATE_REFERENCE_IMAGES");
  return v != nullptr && std::string(v) == "1";
}

}  // namespace

bool ImageDifference::Within(const CompareTolerance& tolerance) const {
  // With max_fraction 0 any differing pixel fails; with 0.01 on 1000 pixels up to 10 may differ.
  // Pictures of different sizes never pass.
  return same_size && static_cast<double>(differing_pixels) <= tolerance.max_fraction * total_pixels;
}

ImageDifference CompareImages(const Image& actual, const Image& expected, const CompareTolerance& tolerance) {
  ImageDifference d;
  d.same_size = actual.Width() == expected.Width() && actual.Height() == expected.Height();
  // Taken from the expected picture and set before the size check, so it is filled in for a size
  // mismatch too.
  d.total_pixels = static_cast<long>(expected.Width()) * expected.Height();
  if (!d.same_size) return d;
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      const int delta = ChannelDelta(actual.Pixel(x, y), expected.Pixel(x, y));
      d.max_channel_delta = std::max(d.max_channel_delta, delta);
      if (delta > tolerance.channel) ++d.differing_pixels;
    }
  }
  return d;
}

Image MakeDiffImage(const Image& actual, const Image& expected, const CompareTolerance& tolerance) {
  // Uses the overlap of both sizes, so it never reads outside either picture.
  const int w = std::min(actual.Width(), expected.Width());
  const int h = std::min(actual.Height(), expected.Height());
  Image diff(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (ChannelDelta(actual.Pixel(x, y), expected.Pixel(x, y)) > tolerance.channel) {
        diff.SetPixel(x, y, ui::Color{0xffff0000u});
        continue;
      }
      const ui::Color e = expected.ColorAt(x, y);
      const int grey = (e.R() + e.G() + e.B()) / 3;
      // Lightens the expected pixel's grey to a quarter of its darkness, weighted by its alpha:
      // opaque black gives 255 - 255/4 = 192, and a fully transparent pixel gives white.
      const auto faint = static_cast<std::uint8_t>(255 - (255 - grey) * e.A() / 255 / 4);
      diff.SetPixel(x, y, ui::Color::FromArgb(255, faint, faint, faint));
    }
  }
  return diff;
}

bool MatchesReferenceImage(const Image& actual, const std::string& reference_path, const std::string& output_folder,
                           std::string* message, const CompareTolerance& tolerance) {
  const std::string name = std::filesystem::path(reference_path).stem().string();
  const auto expected = ReadPng(reference_path);
  ImageDifference d;
  if (expected) {
    d = CompareImages(actual, *expected, tolerance);
    if (d.Within(tolerance)) return true;
  }
  // Reached on a mismatch or a missing or unreadable reference, so update mode rewrites only
  // references that fail; a matching one is left untouched.
  if (UpdateRequested()) {
    const bool written = WritePng(actual, reference_path);
    *message = (written ? "reference written: " : "could not write reference: ") + reference_path;
    return written;
  }
  std::error_code error;
  // The error_code overload reports a failure here instead of throwing.
  std::filesystem::create_directories(output_folder, error);
  const std::string actual_path = output_folder + "/" + name + ".actual.png";
  WritePng(actual, actual_path);
  if (!expected) {
    *message = "no reference image " + reference_path + "; painted picture: " + actual_path;
    return false;
  }
  if (!d.same_size) {
    *message = "size " + std::to_string(actual.Width()) + "x" + std::to_string(actual.Height()) + " differs from " +
               std::to_string(expected->Width()) + "x" + std::to_string(expected->Height()) + " of " +
               reference_path + "; painted picture: " + actual_path;
    return false;
  }
  const std::string diff_path = output_folder + "/" + name + ".diff.png";
  WritePng(MakeDiffImage(actual, *expected, tolerance), diff_path);
  *message = std::to_string(d.differing_pixels) + " of " + std::to_string(d.total_pixels) +
             " pixels differ from " + reference_path + " (largest channel difference " +
             std::to_string(d.max_channel_delta) + "); painted: " + actual_path + ", differences: " + diff_path;
  return false;
}

}  // namespace kit
