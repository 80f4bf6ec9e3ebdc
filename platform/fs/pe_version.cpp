/*
 * Reads the four fixed version words out of a PE program image, either held in memory or read
 * whole from a file. ParseHeaders finds the resource directory RVA and the section table. OffsetOf
 * maps RVAs to file offsets through those sections, and FindEntry and VersionBlock use it to walk
 * the type, name and language levels of the resource tree down to the version data. ReadFixedInfo
 * then skips the block's key and reads the version words. Every read goes through ImageReader,
 * which yields nullopt rather than reading past the end, so a failed step makes the public
 * functions return false with zeroed output.
 */
#include "platform/fs/pe_version.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file.h"
#include "platform/fs/last_error.h"

namespace platform::fs {
namespace {

// Id of the version resource type, matched only at the root level of the resource tree.
constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
// The value of the version block must hold all of these bytes, although only the first 24 of them
// are read.
constexpr std::size_t kFixedInfoSize = 52;
// 256 MiB; larger files are refused before any buffer is allocated.
constexpr std::int64_t kMaxImageSize = 256LL << 20;

// Little-endian reads that refuse to go past the end of the image.
class ImageReader {
 public:
  explicit ImageReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> U16(std::uint64_t offset) const { return Read(offset, 2); }
  std::optional<std::uint32_t> U32(std::uint64_t offset) const { return Read(offset, 4); }
  std::uint64_t size() const { return bytes_.size(); }

 private:
  std::optional<std::uint32_t> Read(std::uint64_t offset, unsigned width) const {
    // Written as a subtraction so that offset + width cannot wrap: offset 10 in an 11-byte image
    // with width 2 gives 11 - 10 = 1 < 2, so nullopt.
    if (offset > bytes_.size() || bytes_.size() - offset < width) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      // Byte i lands in bits 8i, so bytes 0x34 0x12 read as U16 give 0x1234; going through
      // unsigned char keeps bytes above 0x7F from sign-extending.
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[offset + i])) << (8 * i);
    }
    return value;
  }

  std::string_view bytes_;
};

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

class PeImage {
 public:
  explicit PeImage(std::string_view bytes) : image_(bytes) {}

  bool ParseHeaders() {
    // An image shorter than two bytes gives nullopt, which compares unequal here and so fails.
    if (image_.U16(0) != 0x5A4D) return false;  // "MZ"
    const auto peOffset = image_.U32(0x3C);
    if (!peOffset || image_.U32(*peOffset) != 0x00004550) return false;  // "PE\0\0"
    // The COFF header follows the 4-byte signature, and the sum is done in 64 bits so a peOffset
    // near 2^32 does not wrap. Its section count is at +2, its optional header size at +16, and
    // the optional header follows its 20 bytes.
    const std::uint64_t coff = *peOffset + 4ULL;
    const auto sectionCount = image_.U16(coff + 2);
    const auto optionalSize = image_.U16(coff + 16);
    if (!sectionCount || !optionalSize) return false;
    const std::uint64_t optional = coff + 20;
    if (!ReadResourceDirectory(optional, *optionalSize)) return false;
    // The section table starts right after the optional header, at the size the header declares
    // rather than a size implied by the magic.
    return ReadSections(optional + *optionalSize, *sectionCount);
  }

  // File offset of an RVA, with at least `length` bytes of the section's raw data behind it.
  std::optional<std::uint64_t> OffsetOf(std::uint64_t rva, std::uint64_t length) const {
    for (const auto& section : sections_) {
      if (rva < section.virtualAddress) continue;
      const std::uint64_t delta = rva - section.virtualAddress;
      // A section whose range holds the RVA but not `length` bytes after it is skipped and the
      // next one is tried. Example: VA 0x1000, raw size 0xF0, RVA 0x1060, length 16 gives delta
      // 0x60, and 0xF0 - 0x60 = 0x90 >= 16, so the offset is rawOffset + 0x60.
      if (delta > section.rawSize || section.rawSize - delta < length) continue;
      const std::uint64_t offset = section.rawOffset + delta;
      // The first section that holds the range decides: if its raw data runs past the image, the
      // lookup fails without trying later sections.
      if (offset > image_.size() || image_.size() - offset < length) return std::nullopt;
      return offset;
    }
    return std::nullopt;
  }

  std::uint32_t resourceRva() const { return resourceRva_; }
  const ImageReader& reader() const { return image_; }

 private:
  bool ReadResourceDirectory(std::uint64_t optional, std::uint32_t optionalSize) {
    const auto magic = image_.U16(optional);
    std::uint64_t countField = 0;
    // PE32+ has wider fields before the directory count, so the count sits at 108 instead of 92.
    if (magic == 0x10B) {
      countField = 92;  // PE32
    } else if (magic == 0x20B) {
      countField = 108;  // PE32+
    } else {
      return false;
    }
    // The count takes 4 bytes and two 8-byte entries come before the resource entry: 92 + 4 + 16 =
    // 112 for PE32, 128 for PE32+.
    const std::uint64_t resourceEntry = countField + 4 + 2 * 8;  // third data directory
    const auto count = image_.U32(optional + countField);
    // Needs at least three directories and an optional header that covers the resource entry's 8
    // bytes; for PE32 that means optionalSize >= 120.
    if (!count || *count < 3 || optionalSize < resourceEntry + 8) return false;
    const auto rva = image_.U32(optional + resourceEntry);
    // An RVA of zero means there are no resources, so there is nothing to find.
    if (!rva || *rva == 0) return false;
    resourceRva_ = *rva;
    return true;
  }

  bool ReadSections(std::uint64_t table, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each section header is 40 bytes, with the virtual address at +12, the raw size at +16 and
      // the raw offset at +20.
      const std::uint64_t entry = table + 40ULL * i;
      const auto virtualAddress = image_.U32(entry + 12);
      const auto rawSize = image_.U32(entry + 16);
      const auto rawOffset = image_.U32(entry + 20);
      if (!virtualAddress || !rawSize || !rawOffset) return false;
      sections_.push_back(Section{*virtualAddress, *rawSize, *rawOffset});
    }
    // With zero sections OffsetOf could map nothing, so the parse fails here.
    return !sections_.empty();
  }

  ImageReader image_;
  std::uint32_t resourceRva_ = 0;
  std::vector<Section> sections_;
};

// The high bit of an entry's target marks a subdirectory, and the low bits give its offset from
// the start of the resource directory.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

// One entry of a resource directory: either the entry with the given id, or the first entry of any kind.
std::optional<std::uint32_t> FindEntry(const PeImage& pe, std::uint32_t directoryOffset,
                                       std::optional<std::uint32_t> wantedId) {
  // A directory header is 16 bytes, with the named-entry count at +12 and the id-entry count at
  // +14; 8-byte entries follow it.
  const auto header = pe.OffsetOf(pe.resourceRva() + static_cast<std::uint64_t>(directoryOffset), 16);
  if (!header) return std::nullopt;
  const auto named = pe.reader().U16(*header + 12);
  const auto ids = pe.reader().U16(*header + 14);
  if (!named || !ids) return std::nullopt;
  const std::uint32_t total = *named + *ids;
  // When an id is wanted the named entries are skipped; otherwise index 0 is taken, whichever kind
  // it is.
  const std::uint32_t first = wantedId ? *named : 0;  // ids follow the named entries
  for (std::uint32_t i = first; i < total; ++i) {
    const std::uint64_t entry = *header + 16 + 8ULL * i;
    const auto name = pe.reader().U32(entry);
    const auto target = pe.reader().U32(entry + 4);
    // A list that runs past the image ends the search rather than skipping the unreadable entry.
    if (!name || !target) return std::nullopt;
    if (!wantedId || *name == *wantedId) return *target;
  }
  return std::nullopt;
}

// The version block: type 16, then its first name, then its first language, which must be a data entry.
std::optional<std::uint64_t> VersionBlock(const PeImage& pe, std::uint32_t& blockSize) {
  auto target = FindEntry(pe, 0, kResourceTypeVersion);
  // The type and name levels must be subdirectories, while the language level below must be a
  // leaf.
  if (!target || !(*target & kSubdirectoryBit)) return std::nullopt;
  target = FindEntry(pe, *target & ~kSubdirectoryBit, std::nullopt);
  if (!target || !(*target & kSubdirectoryBit)) return std::nullopt;
  target = FindEntry(pe, *target & ~kSubdirectoryBit, std::nullopt);
  if (!target || (*target & kSubdirectoryBit)) return std::nullopt;
  // The data entry is found relative to the resource directory, but the RVA it holds is relative
  // to the image, so that RVA goes to OffsetOf as it stands.
  const auto dataEntry = pe.OffsetOf(pe.resourceRva() + static_cast<std::uint64_t>(*target), 16);
  if (!dataEntry) return std::nullopt;
  const auto dataRva = pe.reader().U32(*dataEntry);
  const auto dataSize = pe.reader().U32(*dataEntry + 4);
  if (!dataRva || !dataSize) return std::nullopt;
  blockSize = *dataSize;
  // All dataSize bytes must lie in one section's raw data; blockSize is handed back so
  // ReadFixedInfo can bound the block by it.
  return pe.OffsetOf(*dataRva, *dataSize);
}

// VS_VERSIONINFO: length, value length, type, the UTF-16 key with its NUL, padding to 4, then the fixed info.
std::optional<PeFixedVersion> ReadFixedInfo(const ImageReader& reader, std::uint64_t block, std::uint32_t blockSize) {
  const auto length = reader.U16(block);
  const auto valueLength = reader.U16(block + 2);
  if (!length || !valueLength || *valueLength < kFixedInfoSize) return std::nullopt;
  // The block's own length and the data size both limit it: a length of 92 with a size of 0x10000
  // gives end = block + 92.
  const std::uint64_t end = block + std::min<std::uint64_t>(*length, blockSize);
  std::uint64_t position = block + 6;
  for (;;) {
    const auto unit = reader.U16(position);
    // Each unit must end at or before end, so a key with no NUL inside the block fails.
    if (!unit || position + 2 > end) return std::nullopt;
    position += 2;
    if (*unit == 0) break;
  }
  // Rounds the distance from block up to a multiple of 4; a 15-character key plus NUL ends at 6 +
  // 32 = 38, which becomes 40.
  position = block + ((position - block + 3) & ~std::uint64_t{3});
  if (position + kFixedInfoSize > end) return std::nullopt;
  if (reader.U32(position) != kFixedInfoSignature) return std::nullopt;
  // The file version words are at +8 and +12 of the fixed info, the product version words at +16
  // and +20.
  const auto fileMs = reader.U32(position + 8);
  const auto fileLs = reader.U32(position + 12);
  const auto productMs = reader.U32(position + 16);
  const auto productLs = reader.U32(position + 20);
  if (!fileMs || !fileLs || !productMs || !productLs) return std::nullopt;
  return PeFixedVersion{*fileMs, *fileLs, *productMs, *productLs};
}

}  // namespace

bool ParsePeFixedVersion(std::string_view image, PeFixedVersion& version) {
  // Cleared first so that every failure below leaves zeros.
  version = {};
  PeImage pe(image);
  if (!pe.ParseHeaders()) return false;
  std::uint32_t blockSize = 0;
  const auto block = VersionBlock(pe, blockSize);
  if (!block) return false;
  const auto fixed = ReadFixedInfo(pe.reader(), *block, blockSize);
  if (!fixed) return false;
  version = *fixed;
  return true;
}

bool ParsePeFileVersion(std::string_view image, std::uint32_t& versionMs, std::uint32_t& versionLs) {
  PeFixedVersion version;
  // Any failure has already zeroed `version`, so false comes with zero outputs.
  const bool parsed = ParsePeFixedVersion(image, version);
  versionMs = version.fileMs;
  versionLs = version.fileLs;
  return parsed;
}

bool GetFileFixedVersion(std::wstring_view path, PeFixedVersion& version) {
  version = {};
  File file = File::Open(path, Access::Read, Disposition::OpenExisting);
  if (!file) return false;
  const std::int64_t size = file.Size();
  // Empty and oversized files get the same error code as images that do not parse.
  if (size <= 0 || size > kMaxImageSize) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
  std::string image(static_cast<std::size_t>(size), '\0');
  std::size_t read = 0;
  if (!file.Read(image, read)) return false;
  // A short read is parsed as a truncated image.
  image.resize(read);
  if (!ParsePeFixedVersion(image, version)) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND);
  // On success the last error is cleared.
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetFileVersion(std::wstring_view path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
  PeFixedVersion version;
  // The version is cleared before anything can fail, so a false result gives zeros here too.
  const bool found = GetFileFixedVersion(path, version);
  versionMs = version.fileMs;
  versionLs = version.fileLs;
  return found;
}

}  // namespace platform::fs
