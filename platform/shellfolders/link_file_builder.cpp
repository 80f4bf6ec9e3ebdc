/*
 * Assembles link file images for tests from a LinkFileSpec. BuildLinkFile sets one header flag for
 * each optional part the spec carries, then appends those parts after the header in a fixed order,
 * ending with a four-byte zero block. Every integer goes out little-endian through Put16 and
 * Put32. LinkInfo reserves a zeroed header and fills in its size, flags and offsets with Patch32
 * once the parts they describe have been appended.
 */
#include "platform/shellfolders/link_file_builder.h"

#include <array>

namespace vztest {
namespace {

constexpr std::uint32_t kHasLinkTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kHasExpString = 0x200;

// Writes the low 16 bits little-endian: 0x1234 becomes the bytes 34 12.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

void PutUtf16(std::string& out, const std::u16string& text) {
  for (const char16_t unit : text) Put16(out, unit);
}

// Overwrites four bytes already present at `at`, so the caller must have reserved them, as
// LinkInfo's zero-filled header does.
void Patch32(std::string& out, std::size_t at, std::uint32_t value) {
  std::string bytes;
  Put32(bytes, value);
  out.replace(at, 4, bytes);
}

std::string Header(std::uint32_t flags) {
  std::string header;
  // The header totals 76 bytes (4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 12), the value written into its
  // own first field.
  Put32(header, 0x4c);
  const std::array<unsigned char, 16> linkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  header.append(linkClsid.begin(), linkClsid.end());
  Put32(header, flags);
  Put32(header, 0x20);               // file attributes: archive
  header.append(24, '\0');           // creation, access and write times
  Put32(header, 4096);               // target size
  Put32(header, 0);                  // icon index
  Put32(header, 1);                  // show normal
  header.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved
  return header;
}

std::string ItemIdList() {
  std::string items;
  const std::array<unsigned char, 18> myComputer = {0x1f, 0x50, 0xe0, 0x4f, 0xd0, 0x20, 0xea, 0x3a, 0x69,
                                                    0x10, 0xa2, 0xd8, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d};
  // Each item starts with its size, counting the two size bytes: 18 + 2 = 20 here, and 24 + 2 = 26
  // for the drive item. A zero size ends the list, and the list's byte count, 48, precedes it.
  Put16(items, 2 + myComputer.size());
  items.append(myComputer.begin(), myComputer.end());
  // The literal is split so that C is not read as a further hex digit of the escape.
  std::string drive = "\x2f" "C:\\";
  drive.append(20, '\0');
  Put16(items, 2 + drive.size());
  items += drive;
  Put16(items, 0);
  std::string list;
  Put16(list, items.size());
  return list + items;
}

std::string VolumeId() {
  std::string volume;
  Put32(volume, 0x11);  // size: the fields and a one-byte empty label
  Put32(volume, 3);     // fixed drive
  Put32(volume, 0x1234abcd);
  Put32(volume, 0x10);  // label offset
  volume += '\0';
  return volume;
}

std::string NetworkLink(const std::string& share) {
  std::string link;
  // The five 32-bit fields take 20 bytes, so the share name starts at 0x14, and the size adds the
  // name's characters and its closing zero.
  Put32(link, 0x14 + share.size() + 1);
  Put32(link, 0);       // neither device nor provider type
  Put32(link, 0x14);    // share name offset
  Put32(link, 0);
  Put32(link, 0);
  link += share;
  link += '\0';
  return link;
}

std::string LinkInfo(const LinkFileSpec& spec) {
  const bool unicode = spec.localBasePathUnicode.has_value();
  // The header is 28 bytes, or 36 with room for the two UTF-16 offsets at 28 and 32. Each offset
  // is patched with info.size() just before its part is appended, so it points at that part, and
  // the flags and total size are patched last.
  const std::uint32_t headerSize = unicode ? 0x24 : 0x1c;
  std::string info(headerSize, '\0');
  Patch32(info, 4, headerSize);
  std::uint32_t flags = 0;
  // A network share sets flag 0x2 and offset 20. Otherwise flag 0x1 is set, with the volume at
  // offset 12 and the local base path, empty if unset, at offset 16.
  if (spec.networkShare) {
    flags |= 0x2;
    Patch32(info, 20, info.size());
    info += NetworkLink(*spec.networkShare);
  } else {
    flags |= 0x1;
    Patch32(info, 12, info.size());
    info += VolumeId();
    Patch32(info, 16, info.size());
    info += spec.localBasePath.value_or("");
    info += '\0';
  }
  Patch32(info, 24, info.size());
  info += spec.commonPathSuffix;
  info += '\0';
  if (unicode) {
    Patch32(info, 28, info.size());
    PutUtf16(info, *spec.localBasePathUnicode);
    Put16(info, 0);
    Patch32(info, 32, info.size());
    // Offset 32 points at a lone zero unit, an empty UTF-16 string.
    Put16(info, 0);
  }
  Patch32(info, 8, flags);
  Patch32(info, 0, info.size());
  return info;
}

std::string StringData(const std::u16string& text, bool unicode) {
  std::string data;
  // The leading count is in characters, not bytes. The narrow form keeps only the low byte of each
  // unit.
  Put16(data, text.size());
  if (unicode) {
    PutUtf16(data, text);
  } else {
    for (const char16_t unit : text) data += static_cast<char>(unit);
  }
  return data;
}

std::string EnvironmentBlock(const std::string& target) {
  std::string block;
  // The block is 8 + 260 + 520 = 788 bytes, which is 0x314. The target is cut or zero-padded to
  // 260 units in each copy, and each char becomes one UTF-16 unit.
  Put32(block, 0x314);
  Put32(block, 0xa0000001);
  std::string ansi = target;
  ansi.resize(260, '\0');
  block += ansi;
  std::u16string wide(target.begin(), target.end());
  wide.resize(260, u'\0');
  PutUtf16(block, wide);
  return block;
}

}  // namespace

std::string BuildLinkFile(const LinkFileSpec& spec) {
  // Any of the three path fields calls for link info, and LinkInfo picks the network form whenever
  // networkShare is set.
  const bool hasInfo = spec.localBasePath || spec.localBasePathUnicode || spec.networkShare;
  std::uint32_t flags = 0;
  if (spec.itemIdList) flags |= kHasLinkTargetIdList;
  if (hasInfo) flags |= kHasLinkInfo;
  if (spec.relativePath) flags |= kHasRelativePath;
  if (spec.workingDirectory) flags |= kHasWorkingDir;
  if (spec.unicodeStrings) flags |= kIsUnicode;
  if (spec.environmentTarget) flags |= kHasExpString;
  std::string bytes = Header(flags);
  if (spec.itemIdList) bytes += ItemIdList();
  if (hasInfo) bytes += LinkInfo(spec);
  if (spec.relativePath) bytes += StringData(*spec.relativePath, spec.unicodeStrings);
  if (spec.workingDirectory) bytes += StringData(*spec.workingDirectory, spec.unicodeStrings);
  if (spec.environmentTarget) bytes += EnvironmentBlock(*spec.environmentTarget);
  Put32(bytes, 0);  // terminal block
  return bytes;
}

}  // namespace vztest
