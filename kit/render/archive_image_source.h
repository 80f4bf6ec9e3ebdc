#pragma once
// Pictures read from the skin archive the program carries (member names matched as the archive matches them:
// either separator, any letter case).

#include "kit/render/image_source.h"

class SkinArchive;

namespace kit {

class ArchiveImageSource : public IImageSource {
 public:
  // The archive must outlive this source.
  explicit ArchiveImageSource(SkinArchive& archive) : archive_(archive) {}
  bool ReadSkinFile(const std::string& archive_path, std::string* bytes) override;

 private:
  SkinArchive& archive_;
};

}  // namespace kit
