/*
 * Decodes picture bytes with GdkPixbuf into premultiplied ARGB frames. Load feeds the bytes to a
 * pixbuf loader that refuses pictures over 8192 on a side; DecodeImage turns a still picture into
 * one frame with delay 0, and steps an animation through at most 1000 frames, counted from the
 * GIF's own blocks. Frame and DelayMs wrap any index, negative ones too, onto the frame list.
 */
#include "kit/render/decoded_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>


namespace kit {

namespace {

// Larger pictures are refused before their pixels are allocated: no skin draws more than a screen's worth.
constexpr int kMaxSide = 8192;
constexpr int kMaxFrames = 1000;

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Converts RGB or RGBA rows to premultiplied ARGB with rounding: red 128 at alpha 128 gives (128
// times 128 plus 127) divided by 255, that is 64; pixels without alpha take 255 and keep their
// colour.
Image ToImage(const GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows can be padded beyond width times channels, so each row starts from the rowstride.
    const guint8* src = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t* dst = image.Row(y);
    for (int x = 0; x < w; ++x, src += channels) {
      const std::uint32_t a = alpha ? src[3] : 255;
      auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      dst[x] = (a << 24) | (mul(src[0]) << 16) | (mul(src[1]) << 8) | mul(src[2]);
    }
  }
  return image;
}

// An oversized picture sets the flag and asks for a 1 by 1 result, so its full pixels are never
// allocated; Load then discards it.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  if (width > kMaxSide || height > kMaxSide) {
    *static_cast<bool*>(too_large) = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

GPtr<GdkPixbufAnimation> Load(const std::string& bytes) {
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  bool too_large = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &too_large);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), &error);
  g_clear_error(&error);
  // The loader is closed even after a failed write; each error is cleared so the next call starts
  // from null.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  if (!written || !closed || too_large) return nullptr;
  GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
  if (animation == nullptr) return nullptr;
  // The loader owns the animation, so an extra reference keeps it alive after the loader is
  // released.
  return GPtr<GdkPixbufAnimation>(GDK_PIXBUF_ANIMATION(g_object_ref(animation)));
}

std::optional<DecodedImage> StepThroughFrames(GdkPixbufAnimation* animation, int frame_count, int variant_scale) {
  std::vector<Image> frames;
  std::vector<int> delays;
  // The iterator only knows wall-clock time; a synthetic clock advanced by each frame's own delay visits every
  // frame exactly once.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GTimeVal now{0, 0};
  GPtr<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &now));
  // Stops early at a missing pixbuf or a non-positive delay, a frame that never advances.
  for (int i = 0; i < frame_count; ++i) {
    const GdkPixbuf* pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter.get());
    if (pixbuf == nullptr) break;
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
    frames.push_back(ToImage(pixbuf));
    delays.push_back(delay > 0 ? delay : 0);
    if (delay <= 0) break;
    // Delays are milliseconds and GTimeVal counts microseconds.
    g_time_val_add(&now, static_cast<glong>(delay) * 1000);
    gdk_pixbuf_animation_iter_advance(iter.get(), &now);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (frames.empty()) return std::nullopt;
  return DecodedImage(std::move(frames), std::move(delays), variant_scale);
}

}  // namespace

const Image& DecodedImage::Frame(int index) const {
  const int n = FrameCount();
  // With 3 frames, index 5 gives 2 and index -1 gives ((-1 % 3) + 3) % 3, also 2.
  return frames_[static_cast<size_t>(((index % n) + n) % n)];
}

int DecodedImage::DelayMs(int index) const {
  const int n = FrameCount();
  return delays_ms_[static_cast<size_t>(((index % n) + n) % n)];
}

std::optional<DecodedImage> DecodeImage(const std::string& bytes, int variant_scale) {
  GPtr<GdkPixbufAnimation> animation = Load(bytes);
  if (!animation) return std::nullopt;
  if (gdk_pixbuf_animation_is_static_image(animation.get())) {
    const GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(animation.get());
    if (still == nullptr) return std::nullopt;
    std::vector<Image> frames;
    frames.push_back(ToImage(still));
    return DecodedImage(std::move(frames), {0}, variant_scale);
  }
  // Bytes that are not GIF count 0 frames; the max with 1 still takes the first frame.
  const int frame_count = std::min(CountGifFrames(bytes), kMaxFrames);
  return StepThroughFrames(animation.get(), std::max(frame_count, 1), variant_scale);
}

int CountGifFrames(const std::string& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (n < 13 || bytes.compare(0, 3, "GIF") != 0) return 0;
  size_t i = 13;
  // A global colour table follows the screen descriptor when flagged: 3 times 2 to the power of
  // size plus 1 bytes, 768 for size 7.
  if (p[10] & 0x80) i += 3u * (1u << ((p[10] & 0x07) + 1));
  // Sub-blocks: a size byte then that many bytes, until a zero size.
  auto skip_sub_blocks = [&](size_t at) -> size_t {
    while (at < n && p[at] != 0) at += 1u + p[at];
    // Running off the end returns 0, which the block loop treats as truncated data.
    return at < n ? at + 1 : 0;
  };
  int frames = 0;
  while (i < n) {
    const std::uint8_t kind = p[i];
    if (kind == 0x3B) return frames;
    if (kind == 0x21) {
      // An extension is its introducer and label, followed by sub-blocks.
      if (i + 2 > n) return 0;
      i = skip_sub_blocks(i + 2);
    } else if (kind == 0x2C) {
      // An image descriptor is 10 bytes, then an optional local colour table sized like the global
      // one.
      if (i + 10 > n) return 0;
      const std::uint8_t packed = p[i + 9];
      i += 10;
      if (packed & 0x80) i += 3u * (1u << ((packed & 0x07) + 1));
      i = skip_sub_blocks(i + 1);  // after the LZW minimum code size
      ++frames;
    } else {
      // Any other byte is no known block, so the count is 0.
      return 0;
    }
    if (i == 0) return 0;
  }
  return frames;  // no trailer: count what was there, as the decoder does
}

}  // namespace kit
