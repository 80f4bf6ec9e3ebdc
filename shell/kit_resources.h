#pragma once
// What every window of the program reads from: the skin archive held in the executable, opened in memory, and the
// kit's global state built over it (global.xml's fonts, colours and classes, the skin files, the pictures and the
// text measurer). Opened by the UI thread before the first window and closed after the last.

#include <cstdint>
#include <memory>
#include <span>

class SkinArchive;

namespace kit {
class ArchiveImageSource;
class ImageCache;
}  // namespace kit

class KitResources {
 public:
  static constexpr char kThemeRoot[] = "skin/themes/default";
  // The picture (in the forms' folder "cef") every window carries as the program's icon.
  static constexpr wchar_t kProgramIcon[] = L"skin/images/logo.png";

  KitResources();
  ~KitResources();
  KitResources(const KitResources&) = delete;
  KitResources& operator=(const KitResources&) = delete;

  // Opens the archive (an open one is closed first) and starts the kit on it. False when the bytes are no zip
  // archive or hold no global.xml: windows then find no skin.
  bool Open(std::span<const std::uint8_t> archive);
  void Close();
  bool IsOpen() const;

 private:
  std::unique_ptr<SkinArchive> archive_;
  std::unique_ptr<kit::ArchiveImageSource> images_source_;
  std::unique_ptr<kit::ImageCache> images_;
};
