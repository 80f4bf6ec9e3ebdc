/*
 * Reads a skin member's bytes from the archive after widening its UTF-8 path.
 */
#include "kit/render/archive_image_source.h"

#include "kit/skin/skin_archive.h"
#include "platform/text/text.h"

namespace kit {

bool ArchiveImageSource::ReadSkinFile(const std::string& archive_path, std::string* bytes) {
  return archive_.ReadFile(platform::text::Utf8ToWide(archive_path), *bytes);
}

}  // namespace kit
