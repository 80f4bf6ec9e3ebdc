#include "kit/render/image_source.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kit {

bool DirectoryImageSource::ReadSkinFile(const std::string& archive_path, std::string* bytes) {
  // Archive paths come from skins; one that climbs out of the folder is not a member.
  if (archive_path.empty() || archive_path.front() == '/' || archive_path.find("..") != std::string::npos) {
    return false;
  }
  const std::string path = root_ + "/" + archive_path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace kit
