#pragma once
// Where picture bytes come from. Skin-relative pictures live in the skin archive (paths such as
// "skin/themes/default/cef/skin/images/logo.png", '/' separated, as the archive names its members); pictures named
// by a drive path (icon caches, downloaded pictures) are host files reached through the platform's path mapping.

#include <string>

namespace kit {

class IImageSource {
 public:
  virtual ~IImageSource() = default;
  // The bytes of an archive member; false when there is no such member.
  virtual bool ReadSkinFile(const std::string& archive_path, std::string* bytes) = 0;
};

// Archive members read from a folder on disk that holds the archive's tree (an unpacked skin, test data).
class DirectoryImageSource : public IImageSource {
 public:
  explicit DirectoryImageSource(std::string root_folder) : root_(std::move(root_folder)) {}
  bool ReadSkinFile(const std::string& archive_path, std::string* bytes) override;

 private:
  std::string root_;
};

}  // namespace kit
