/*
 * Finds one picture near a wanted size in an icon file or in a PE program's icon resources,
 * reading only through the caller's reader. ReadIconPicture picks the path from the first bytes.
 * Both paths parse an icon directory into IconEntry records, let ChooseEntry rank them and hand
 * the pick to AsPictureFile. FileReader keeps every read inside the file size and
 * kMaxPictureBytes, and Block yields nothing past its end, so malformed input ends in nullopt
 * rather than a bad read.
 */
#include "shell/icon_resource.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Resource type ids looked up in the root resource directory: the group lists the pictures and
// each picture is its own resource.
constexpr std::uint32_t kResourceTypeIcon = 3;
constexpr std::uint32_t kResourceTypeIconGroup = 14;
// Set in a directory entry's target when it points to a further directory; the other bits are the
// offset from the start of the resources.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// Larger than any real icon picture (256 × 256 at 32 bits is 256 KiB): more is a malformed file.
constexpr std::uint32_t kMaxPictureBytes = 4u << 20;
// Caps on counts read from the file, bounding loops and reads.
constexpr std::uint32_t kMaxPictures = 1024;
constexpr std::uint32_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kMaxSections = 96;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Little-endian fields of a block read from the file; a read past its end gives nothing.
class Block {
 public:
  explicit Block(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint32_t> U8(std::size_t at) const { return Read(at, 1); }
  std::optional<std::uint32_t> U16(std::size_t at) const { return Read(at, 2); }
  std::optional<std::uint32_t> U32(std::size_t at) const { return Read(at, 4); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::optional<std::uint32_t> Read(std::size_t at, unsigned width) const {
    // Written as a subtraction so at + width cannot overflow. Example: U32 at 4 on a 6-byte block
    // gives 6 - 4 = 2 < 4, so nothing.
    if (at > bytes_.size() || bytes_.size() - at < width) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      // Byte i is shifted by 8·i, so the bytes 01 02 read as 0x0201.
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i])) << (8 * i);
    }
    return value;
  }
  std::string bytes_;
};

// Reads exactly `length` bytes inside the file.
class FileReader {
 public:
  FileReader(const IconByteReader& read, std::uint64_t size) : read_(read), size_(size) {}
  // At accepts a zero length (an empty block) while Raw refuses it. Both refuse a reply whose size
  // differs from the request.
  std::optional<Block> At(std::uint64_t offset, std::uint64_t length) const {
    if (length > kMaxPictureBytes || offset > size_ || size_ - offset < length) return std::nullopt;
    // The narrowing keeps the value because length is at most kMaxPictureBytes here.
    std::optional<std::string> bytes = read_(offset, static_cast<std::uint32_t>(length));
    if (!bytes || bytes->size() != length) return std::nullopt;
    return Block(std::move(*bytes));
  }
  std::optional<std::string> Raw(std::uint64_t offset, std::uint64_t length) const {
    if (length == 0 || length > kMaxPictureBytes || offset > size_ || size_ - offset < length) return std::nullopt;
    std::optional<std::string> bytes = read_(offset, static_cast<std::uint32_t>(length));
    if (!bytes || bytes->size() != length) return std::nullopt;
    return bytes;
  }

 private:
  const IconByteReader& read_;
  std::uint64_t size_;
};

// One picture of an icon directory: the first 12 bytes are alike in icon files and icon groups; `locator` is the
// file offset (icon file) or the picture's resource id (icon group).
struct IconEntry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t colors = 0;
  std::uint32_t planes = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint32_t locator = 0;
  // A width byte of 0 stands for 256.
  int Side() const { return width == 0 ? 256 : static_cast<int>(width); }
};

// Byte at+3 is skipped. The locator is 16 bits in a group entry (14 bytes) and 32 bits in a file
// entry (16 bytes); any field past the block's end rejects the entry.
std::optional<IconEntry> ReadEntry(const Block& block, std::size_t at, bool locator_is_id) {
  const auto width = block.U8(at);
  const auto height = block.U8(at + 1);
  const auto colors = block.U8(at + 2);
  const auto planes = block.U16(at + 4);
  const auto bit_count = block.U16(at + 6);
  const auto bytes = block.U32(at + 8);
  const auto locator = locator_is_id ? block.U16(at + 12) : block.U32(at + 12);
  if (!width || !height || !colors || !planes || !bit_count || !bytes || !locator) return std::nullopt;
  return IconEntry{*width, *height, *colors, *planes, *bit_count, *bytes, *locator};
}

// The entries of an icon directory (6-byte header, then entries of `entry_size` bytes); empty when malformed.
std::vector<IconEntry> ReadEntries(const Block& block, std::size_t entry_size, bool locator_is_id) {
  std::vector<IconEntry> entries;
  // The first field must be 0 and the type 1; anything else gives no entries.
  if (block.U16(0) != 0u || block.U16(2) != 1u) return entries;
  const auto count = block.U16(4);
  if (!count || *count > kMaxPictures) return entries;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::optional<IconEntry> entry = ReadEntry(block, 6 + entry_size * i, locator_is_id);
    // One unreadable entry discards the whole directory.
    if (!entry) return {};
    entries.push_back(*entry);
  }
  return entries;
}

int ColourDepth(const IconEntry& entry) {
  // Planes of 0 count as 1. With no bit count, the depth is the base-2 log of the palette size: 16
  // colours give 4 and 2 give 1.
  if (entry.bit_count != 0) return static_cast<int>(entry.bit_count * std::max<std::uint32_t>(entry.planes, 1));
  // Old pictures give only their palette size.
  if (entry.colors == 0) return 8;
  int depth = 0;
  for (std::uint32_t c = entry.colors; c > 1; c >>= 1) ++depth;
  return depth;
}

// The wanted size exactly, else the smallest larger one, else the largest; deeper colours win among equal sizes.
const IconEntry* ChooseEntry(const std::vector<IconEntry>& entries, int wanted) {
  const IconEntry* best = nullptr;
  // Lower rank wins. With wanted 48: side 48 ranks 0, 64 ranks 17, 256 ranks 209, 32 ranks 1016
  // and 16 ranks 1032. Any larger side up to 256 beats any smaller one, and among smaller sides
  // the largest wins.
  const auto rank = [wanted](const IconEntry& e) {
    const int side = e.Side();
    if (side == wanted) return 0;
    if (side > wanted) return 1 + (side - wanted);
    return 1000 + (wanted - side);
  };
  for (const IconEntry& entry : entries) {
    // Only a strictly deeper colour replaces an equal rank, so among full ties the first entry
    // stays.
    if (!best || rank(entry) < rank(*best) ||
        (rank(entry) == rank(*best) && ColourDepth(entry) > ColourDepth(*best))) {
      best = &entry;
    }
  }
  return best;
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A PNG goes out as it is; any other picture (a device-independent bitmap with its mask) as an icon file of one.
std::string AsPictureFile(const IconEntry& entry, std::string picture) {
  if (picture.starts_with(kPngSignature)) return picture;
  std::string file;
  // Header (0, type 1, one picture) then one 16-byte entry with a zero reserved byte. The picture
  // follows at offset 6 + 16 = 22, which is why output is at most the picture plus 22 bytes.
  AppendLittleEndian(file, 0, 2);
  AppendLittleEndian(file, 1, 2);
  AppendLittleEndian(file, 1, 2);
  AppendLittleEndian(file, entry.width, 1);
  AppendLittleEndian(file, entry.height, 1);
  AppendLittleEndian(file, entry.colors, 1);
  AppendLittleEndian(file, 0, 1);
  AppendLittleEndian(file, entry.planes, 2);
  AppendLittleEndian(file, entry.bit_count, 2);
  AppendLittleEndian(file, static_cast<std::uint32_t>(picture.size()), 4);
  AppendLittleEndian(file, 6 + 16, 4);
  file += picture;
  return file;
}

std::optional<std::string> FromIconFile(const FileReader& file, int wanted) {
  // The header is read first to learn the count, then the whole directory. Example: 3 pictures
  // make 6 + 16·3 = 54 bytes.
  const std::optional<Block> header = file.At(0, 6);
  if (!header) return std::nullopt;
  const auto count = header->U16(4);
  if (!count || *count == 0 || *count > kMaxPictures) return std::nullopt;
  const std::optional<Block> directory = file.At(0, 6 + 16ULL * *count);
  if (!directory) return std::nullopt;
  const std::vector<IconEntry> entries = ReadEntries(*directory, 16, false);
  const IconEntry* chosen = ChooseEntry(entries, wanted);
  if (!chosen) return std::nullopt;
  // In an icon file the locator is the picture's file offset. Raw refuses a zero size or a range
  // past the file's end.
  std::optional<std::string> picture = file.Raw(chosen->locator, chosen->bytes);
  if (!picture) return std::nullopt;
  return AsPictureFile(*chosen, std::move(*picture));
}

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

// Where a program's resources are: the resource directory's address and the sections that map addresses to
// file offsets.
class ProgramImage {
 public:
  explicit ProgramImage(const FileReader& file) : file_(file) {}

  // Walks the DOS header to the PE offset at 0x3C, then the 24-byte signature and file header,
  // then the optional header of the stated size. The section table follows the optional header
  // directly.
  bool ReadHeaders() {
    const std::optional<Block> dos = file_.At(0, 64);
    if (!dos || dos->U16(0) != 0x5A4Du) return false;  // "MZ"
    const auto pe = dos->U32(0x3C);
    if (!pe) return false;
    const std::optional<Block> coff = file_.At(*pe, 24);
    if (!coff || coff->U32(0) != 0x00004550u) return false;  // "PE\0\0"
    const auto section_count = coff->U16(6);
    const auto optional_size = coff->U16(20);
    if (!section_count || !optional_size || *section_count == 0 || *section_count > kMaxSections) return false;
    const std::uint64_t optional_at = *pe + 24ULL;
    const std::optional<Block> optional = file_.At(optional_at, *optional_size);
    if (!optional) return false;
    std::size_t count_field = 0;
    if (optional->U16(0) == 0x10Bu) {
      count_field = 92;  // 32-bit program
    } else if (optional->U16(0) == 0x20Bu) {
      count_field = 108;  // 64-bit program
    } else {
      return false;
    }
    const auto directories = optional->U32(count_field);
    // The data directory is a run of 8-byte address/size pairs after the count field; resources
    // are the third pair (index 2), hence at least 3 directories are required.
    const auto resource_rva = optional->U32(count_field + 4 + 2 * 8);
    if (!directories || *directories < 3 || !resource_rva || *resource_rva == 0) return false;
    resource_rva_ = *resource_rva;
    const std::optional<Block> table = file_.At(optional_at + *optional_size, 40ULL * *section_count);
    if (!table) return false;
    // Each section header is 40 bytes: virtual size at 8, address at 12, raw size at 16, raw
    // offset at 20.
    for (std::uint32_t i = 0; i < *section_count; ++i) {
      const std::size_t at = 40 * i;
      const auto virtual_size = table->U32(at + 8);
      const auto virtual_address = table->U32(at + 12);
      const auto raw_size = table->U32(at + 16);
      const auto raw_offset = table->U32(at + 20);
      if (!virtual_size || !virtual_address || !raw_size || !raw_offset) return false;
      sections_.push_back({*virtual_address, *virtual_size, *raw_size, *raw_offset});
    }
    return true;
  }

  // The file bytes of `length` bytes at an address inside the resources.
  std::optional<Block> AtAddress(std::uint64_t rva, std::uint64_t length) const {
    // The first section that holds the address with the whole length inside its raw data wins; the
    // virtual size is not used. Example: a section at 0x1000 with raw offset 0x400 and raw size
    // 0x200 maps address 0x1010 for 16 bytes to file offset 0x410.
    for (const Section& section : sections_) {
      if (rva < section.virtual_address) continue;
      const std::uint64_t delta = rva - section.virtual_address;
      if (delta > section.raw_size || section.raw_size - delta < length) continue;
      return file_.At(section.raw_offset + delta, length);
    }
    return std::nullopt;
  }
  std::optional<std::string> RawAtAddress(std::uint64_t rva, std::uint64_t length) const {
    for (const Section& section : sections_) {
      if (rva < section.virtual_address) continue;
      const std::uint64_t delta = rva - section.virtual_address;
      if (delta > section.raw_size || section.raw_size - delta < length) continue;
      return file_.Raw(section.raw_offset + delta, length);
    }
    return std::nullopt;
  }

  struct DirectoryEntry {
    std::uint32_t name = 0;  // an id, or a name's offset with the top bit set
    std::uint32_t target = 0;
  };
  // The entries of the resource directory at `offset` (from the start of the resources), in directory order:
  // named entries first, then ids ascending.
  std::vector<DirectoryEntry> Directory(std::uint32_t offset) const {
    std::vector<DirectoryEntry> entries;
    const std::optional<Block> header = AtAddress(static_cast<std::uint64_t>(resource_rva_) + offset, 16);
    if (!header) return entries;
    const auto named = header->U16(12);
    const auto ids = header->U16(14);
    if (!named || !ids) return entries;
    const std::uint32_t total = std::min(*named + *ids, kMaxDirectoryEntries);
    const std::optional<Block> list =
        AtAddress(static_cast<std::uint64_t>(resource_rva_) + offset + 16, 8ULL * total);
    if (!list) return entries;
    for (std::uint32_t i = 0; i < total; ++i) {
      const auto name = list->U32(8 * i);
      const auto target = list->U32(8 * i + 4);
      if (!name || !target) return {};
      entries.push_back({*name, *target});
    }
    return entries;
  }

  // The data of a resource: type, then the name with that id (or the first name), then its first language.
  std::optional<std::string> Resource(std::uint32_t type, std::optional<std::uint32_t> id) const {
    // Three levels: type, then name or id, then language, each found through a subdirectory entry.
    const std::optional<std::uint32_t> names = Subdirectory(Directory(0), type);
    if (!names) return std::nullopt;
    const std::vector<DirectoryEntry> name_entries = Directory(*names);
    std::optional<std::uint32_t> languages;
    if (id) {
      languages = Subdirectory(name_entries, *id);
    } else if (!name_entries.empty() && (name_entries.front().target & kSubdirectoryBit) != 0) {
      languages = name_entries.front().target & ~kSubdirectoryBit;
    }
    if (!languages) return std::nullopt;
    const std::vector<DirectoryEntry> language_entries = Directory(*languages);
    // The first language entry must point to data, not to another directory.
    if (language_entries.empty() || (language_entries.front().target & kSubdirectoryBit) != 0) return std::nullopt;
    const std::optional<Block> data =
        AtAddress(static_cast<std::uint64_t>(resource_rva_) + language_entries.front().target, 16);
    if (!data) return std::nullopt;
    // The data entry's address is an image address, not relative to the resources, so it is mapped
    // again through the sections.
    const auto data_rva = data->U32(0);
    const auto data_size = data->U32(4);
    if (!data_rva || !data_size) return std::nullopt;
    return RawAtAddress(*data_rva, *data_size);
  }

 private:
  // Matches only entries marked as subdirectories, so a data entry with the same id is skipped.
  static std::optional<std::uint32_t> Subdirectory(const std::vector<DirectoryEntry>& entries, std::uint32_t id) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.name == id && (entry.target & kSubdirectoryBit) != 0) return entry.target & ~kSubdirectoryBit;
    }
    return std::nullopt;
  }

  const FileReader& file_;
  std::uint32_t resource_rva_ = 0;
  std::vector<Section> sections_;
};

std::optional<std::string> FromProgram(const FileReader& file, int wanted) {
  ProgramImage image(file);
  if (!image.ReadHeaders()) return std::nullopt;
  const std::optional<std::string> group = image.Resource(kResourceTypeIconGroup, std::nullopt);
  if (!group) return std::nullopt;
  // Group entries are 14 bytes, and their locator is the id of the icon resource holding the
  // picture.
  const std::vector<IconEntry> entries = ReadEntries(Block(*group), 14, true);
  const IconEntry* chosen = ChooseEntry(entries, wanted);
  if (!chosen) return std::nullopt;
  // The picture is looked up by that id among the icon resources.
  std::optional<std::string> picture = image.Resource(kResourceTypeIcon, chosen->locator);
  if (!picture || picture->empty()) return std::nullopt;
  return AsPictureFile(*chosen, std::move(*picture));
}

}  // namespace

std::optional<std::string> ReadIconPicture(const IconByteReader& read, std::uint64_t file_size, int wanted_size) {
  const FileReader file(read, file_size);
  // Fewer than 4 bytes, or a failed read, gives no picture.
  const std::optional<Block> magic = file.At(0, 4);
  if (!magic) return std::nullopt;
  // An "MZ" start is treated as a program; 0 then 1 as an icon file; anything else gives nothing.
  if (magic->U16(0) == 0x5A4Du) return FromProgram(file, wanted_size);
  if (magic->U16(0) == 0u && magic->U16(2) == 1u) return FromIconFile(file, wanted_size);
  return std::nullopt;
}
