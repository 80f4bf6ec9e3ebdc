#include "platform/process/windows_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr off_t kNewHeaderOffsetField = 0x3C;
// The PE header may overlap the DOS header (packed programs do that) but never its "MZ"; anything this far out is
// no header a loader would look for.
constexpr std::uint32_t kSmallestNewHeaderOffset = 2;
constexpr std::uint32_t kLargestNewHeaderOffset = 0x10000000;

// Closes the descriptor it owns.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& hostPath) : fd_(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool IsRegular() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  // Exactly size bytes at offset, or false.
  bool ReadAt(off_t offset, unsigned char* out, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = pread(fd_, out + done, size - done, offset + static_cast<off_t>(done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

ImageKind ClassifyImage(const std::string& hostPath) {
  const ReadOnlyFile file(hostPath);
  if (!file.IsOpen() || !file.IsRegular()) return ImageKind::kOther;
  std::array<unsigned char, 2> magic{};
  if (!file.ReadAt(0, magic.data(), magic.size()) || magic[0] != 'M' || magic[1] != 'Z') return ImageKind::kOther;
  std::array<unsigned char, 4> field{};
  if (!file.ReadAt(kNewHeaderOffsetField, field.data(), field.size())) return ImageKind::kDamaged;
  const std::uint32_t offset = field[0] | (field[1] << 8) | (field[2] << 16) | (static_cast<std::uint32_t>(field[3]) << 24);
  if (offset < kSmallestNewHeaderOffset || offset > kLargestNewHeaderOffset) return ImageKind::kDamaged;
  std::array<unsigned char, 4> signature{};
  if (!file.ReadAt(static_cast<off_t>(offset), signature.data(), signature.size())) return ImageKind::kDamaged;
  const bool pe = signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0;
  return pe ? ImageKind::kWindows : ImageKind::kDamaged;
}

}  // namespace platform
