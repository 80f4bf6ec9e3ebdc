#pragma once
// A picture decoded once and drawn many times: its frames (one for a still picture, every frame of an animated
// GIF already composited) and the DPI percent the file was drawn for (200 for "x@200.png", 100 for the plain file).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/bitmap.h"

namespace kit {

class DecodedImage {
 public:
  DecodedImage(std::vector<Image> frames, std::vector<int> delays_ms, int variant_scale)
      : frames_(std::move(frames)), delays_ms_(std::move(delays_ms)), variant_scale_(variant_scale) {}

  int Width() const { return frames_.front().Width(); }
  int Height() const { return frames_.front().Height(); }
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  // Frame index wraps around, so an animation timer can count freely.
  const Image& Frame(int index) const;
  // How long a frame stays, in milliseconds; 0 for a still picture.
  int DelayMs(int index) const;
  int VariantScale() const { return variant_scale_; }

 private:
  std::vector<Image> frames_;  // never empty
  std::vector<int> delays_ms_;
  int variant_scale_;
};

// Decodes PNG, JPEG, GIF (all frames) and whatever else the installed gdk-pixbuf loaders read. nullopt for bytes
// that are not a picture, or a picture too large to be a skin's.
std::optional<DecodedImage> DecodeImage(const std::string& bytes, int variant_scale);

// Frames in a GIF file by its block structure; 0 when the bytes are no well-formed GIF.
int CountGifFrames(const std::string& bytes);

}  // namespace kit
