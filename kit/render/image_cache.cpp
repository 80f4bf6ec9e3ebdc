/*
 * Caches decoded pictures by resolved location and DPI percent. Find resolves a descriptor's file
 * name against the theme root and skin folder and builds the key. On a miss, Impl::Load reads the
 * DPI variant or the plain file, from the skin source or the host file system, and decodes it.
 * Failures are stored as null entries, so each missing picture is read and traced once until
 * Clear.
 */
#include "kit/render/image_cache.h"

#include <map>
#include <set>

#include "kit/render/decoded_image.h"
#include "kit/render/image_path.h"
#include "kit/render/image_source.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace kit {

struct ImageCache::Impl {
  IImageSource& source;
  std::string theme_root;
  // Key: resolved path + '|' + DPI percent. A null entry remembers a picture that could not be loaded.
  std::map<std::string, std::unique_ptr<DecodedImage>> images;

  // Host locations go to the platform file system and skin locations to the image source; both
  // names pass through VariantName for the requested percent.
  bool Read(const ImageLocation& where, int dpi_percent, std::string* bytes) const {
    if (where.kind == ImageLocation::Kind::kHost) {
      return platform::fs::ReadWholeFile(VariantName(where.windows_path, dpi_percent), *bytes);
    }
    return source.ReadSkinFile(VariantName(where.path, dpi_percent), bytes);
  }

  // The DPI variant when there is one, else the plain file (drawn scaled).
  std::unique_ptr<DecodedImage> Load(const ImageLocation& where, int dpi_percent) const {
    std::string bytes;
    int variant = dpi_percent;
    // At 100 % only the plain file is tried. At any other percent a missing variant falls back to
    // the plain file, and the picture then reports 100 so drawing scales it: 200 % without a @200
    // file gives VariantScale 100.
    if (dpi_percent == 100 || !Read(where, dpi_percent, &bytes)) {
      variant = 100;
      if (!Read(where, 100, &bytes)) return nullptr;
    }
    auto decoded = DecodeImage(bytes, variant);
    if (!decoded) return nullptr;
    return std::make_unique<DecodedImage>(std::move(*decoded));
  }
};

ImageCache::ImageCache(IImageSource& source, std::string theme_root)
    : impl_(std::make_unique<Impl>(Impl{source, std::move(theme_root), {}})) {}

ImageCache::~ImageCache() = default;

const DecodedImage* ImageCache::Find(const std::wstring& file, const std::string& skin_folder, int dpi_percent) {
  const auto where = ResolveImagePath(file, impl_->theme_root, skin_folder);
  if (!where) return nullptr;
  const std::string name = where->kind == ImageLocation::Kind::kSkin ? where->path
                                                                      : platform::text::WideToUtf8(where->windows_path);
  const std::string key = name + "|" + std::to_string(dpi_percent);
  auto found = impl_->images.find(key);
  if (found == impl_->images.end()) {
    auto loaded = impl_->Load(*where, dpi_percent);
    if (!loaded) platform::OutputDebugString("picture missing or unreadable: " + name);
    // The null result is stored too, so a repeated miss returns nullptr without another read or
    // trace. Map nodes do not move, so returned pointers stay valid until Clear.
    found = impl_->images.emplace(key, std::move(loaded)).first;
  }
  return found->second.get();
}

bool ImageCache::Info(const std::wstring& file, const std::string& skin_folder, int dpi_percent,
                      ui::ImageInfo* info) {
  const DecodedImage* image = Find(file, skin_folder, dpi_percent);
  if (image == nullptr) return false;
  *info = ui::ImageInfo{image->Width(), image->Height(), image->FrameCount(), image->VariantScale(), {}};
  for (int frame = 0; frame < image->FrameCount(); ++frame) info->frame_delays_ms.push_back(image->DelayMs(frame));
  return true;
}

void ImageCache::Clear() { impl_->images.clear(); }

}  // namespace kit
