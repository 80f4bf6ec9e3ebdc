#pragma once
// Decoded pictures, kept per (resolved path, DPI variant) for the life of the cache. Decoding happens on the UI
// thread on first use; a picture that cannot be read or decoded is remembered as missing and traced once.
// UI thread only, like everything that paints.

#include <memory>
#include <string>

#include "kit/render/render_context.h"

namespace kit {

class IImageSource;
class DecodedImage;

class ImageCache {
 public:
  // theme_root: the archive folder the skin folders sit in, e.g. "skin/themes/default".
  ImageCache(IImageSource& source, std::string theme_root);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The picture a descriptor file names, as a window of skin_folder at dpi_percent would draw it; nullptr when
  // missing. The returned object lives as long as the cache.
  const DecodedImage* Find(const std::wstring& file, const std::string& skin_folder, int dpi_percent);

  // Info for a picture (see ui::ImageInfo); false when missing.
  bool Info(const std::wstring& file, const std::string& skin_folder, int dpi_percent, ui::ImageInfo* info);

  // Drops every decoded picture and the missing-file memory (a changed picture folder).
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
