/*
 * Builds, byte by byte in little-endian order, the icon files and 64-bit Windows programs the
 * tests hand to the icon reader; each picture is a solid colour, so a decoded pixel shows which
 * entry was taken. PictureBytes turns a Picture into a PNG or a bitmap with its mask. IconFile
 * puts those bytes after a directory of offsets. ProgramWithIcons stores them as icon resources
 * and adds group resources whose entries name them by id. ResourceSection lays that tree out, and
 * ProgramWithIcons puts it behind minimal headers as the program's only section.
 */
#include "shell/icon_test_files.h"

#include <filesystem>
#include <map>

#include "kit/render/bitmap.h"
#include "kit/render/image_png.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace icon_test {
namespace {

// Appends the low `width` bytes of value, lowest first; higher bytes are dropped, so 0x1234 with
// width 1 gives the single byte 0x34.
void Put(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Overwrites in place instead of appending, so out must already reach at + width; each caller
// sizes the string before writing.
void PutAt(std::string& out, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Goes through a file in a temporary folder because the PNG writer writes files; a failed read
// yields an empty string, so an entry of size zero.
std::string PngBytes(const Picture& picture) {
  ui::Bitmap bitmap(picture.side, picture.side);
  bitmap.Fill(ui::Color{picture.argb});
  vztest::TempDir folder;
  const std::string file = folder.Host("picture.png");
  kit::WritePng(bitmap, file);
  return vztest::ReadBytes(file).value_or("");
}

// A bottom-up device-independent bitmap of twice the height (colours, then the all-clear AND mask).
std::string BitmapBytes(const Picture& picture) {
  const auto side = static_cast<std::uint32_t>(picture.side);
  std::string out;
  // The 40-byte header: its own size, the width, then the height of colour rows and mask rows
  // together.
  Put(out, 40, 4);
  Put(out, side, 4);
  Put(out, side * 2, 4);
  Put(out, 1, 2);
  Put(out, static_cast<std::uint32_t>(picture.bits), 2);
  Put(out, 0, 4);  // no compression
  // Image size, both resolutions and both palette counts stay zero.
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  if (picture.bits == 8) {
    // Every palette entry the colour: whatever index a pixel has, it shows it.
    for (int i = 0; i < 256; ++i) Put(out, picture.argb & 0x00ffffffu, 4);
    // One byte per pixel, all index 0; rows get no padding to four bytes.
    for (std::uint32_t i = 0; i < side * side; ++i) out.push_back('\0');
  } else {
    // 32-bit pixels carry the colour with the alpha given in argb.
    for (std::uint32_t i = 0; i < side * side; ++i) Put(out, picture.argb, 4);
  }
  // The AND mask has one bit per pixel, each row padded to a whole 32-bit word: a side of 16 gives
  // 4 bytes a row, a side of 48 gives 8. All bits are zero, so no pixel is masked out.
  const std::uint32_t mask_row = ((side + 31) / 32) * 4;
  out.append(static_cast<std::size_t>(mask_row) * side, '\0');
  return out;
}

// The 12 bytes icon files and icon groups share.
void PutEntryHead(std::string& out, const Picture& picture, std::uint32_t bytes) {
  // Width and height get one byte each, so a side of 256 or more is written as 0. Then come the
  // colour count and a reserved byte, one plane, the bit depth and the picture's size.
  Put(out, picture.side >= 256 ? 0 : static_cast<std::uint32_t>(picture.side), 1);
  Put(out, picture.side >= 256 ? 0 : static_cast<std::uint32_t>(picture.side), 1);
  Put(out, 0, 1);
  Put(out, 0, 1);
  Put(out, 1, 2);
  Put(out, static_cast<std::uint32_t>(picture.bits), 2);
  Put(out, bytes, 4);
}

// A group resource: the same 6-byte head as an icon file, then 14-byte entries whose last two
// bytes are the id of the icon resource holding that picture, first_id for the first entry and
// counting up.
std::string GroupBytes(const std::vector<Picture>& pictures, std::uint32_t first_id) {
  std::string out;
  Put(out, 0, 2);
  Put(out, 1, 2);
  Put(out, static_cast<std::uint32_t>(pictures.size()), 2);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The bytes are built here only for their size; ProgramWithIcons builds them again for the
    // resource, and the two must agree.
    PutEntryHead(out, pictures[i], static_cast<std::uint32_t>(PictureBytes(pictures[i]).size()));
    Put(out, first_id + static_cast<std::uint32_t>(i), 2);
  }
  return out;
}

// The resource section for type → id → data, at the address `rva`: every directory table first, then the data
// entries, then the data.
std::string ResourceSection(const std::map<std::uint32_t, std::map<std::uint32_t, std::string>>& resources,
                            std::uint32_t rva) {
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  std::size_t leaves = 0;
  // The first pass sizes every table: the root (16-byte header, 8 bytes per type), one per type (8
  // per id), and one per id holding a single language entry (16 + 8). One type with one id gives
  // 24 + 24 + 24 = 72 bytes, then 16 per data entry, so its data starts at 88.
  std::uint32_t tables = 16 + 8 * static_cast<std::uint32_t>(resources.size());
  for (const auto& [type, names] : resources) {
    tables += 16 + 8 * static_cast<std::uint32_t>(names.size());
    tables += static_cast<std::uint32_t>(names.size()) * (16 + 8);
    leaves += names.size();
  }
  std::string out(tables + 16 * leaves, '\0');
  // Writes only the count of id entries, at offset 14 of a directory header; named-entry counts
  // and the other fields stay zero.
  const auto directory = [&out](std::size_t at, std::size_t ids) {
    PutAt(out, at + 14, static_cast<std::uint32_t>(ids), 2);
  };
  directory(0, resources.size());
  std::size_t next_table = 16 + 8 * resources.size();
  std::size_t next_leaf = tables;
  std::size_t root_slot = 16;
  // std::map walks types and ids in ascending order, so each table's entries come out sorted by
  // id.
  for (const auto& [type, names] : resources) {
    const std::size_t names_table = next_table;
    PutAt(out, root_slot, type, 4);
    // The high bit marks an entry that points at another table; offsets count from the section's
    // start.
    PutAt(out, root_slot + 4, kSubdirectory | static_cast<std::uint32_t>(names_table), 4);
    root_slot += 8;
    directory(names_table, names.size());
    next_table += 16 + 8 * names.size();
    std::size_t name_slot = names_table + 16;
    for (const auto& [id, data] : names) {
      const std::size_t languages_table = next_table;
      next_table += 16 + 8;
      PutAt(out, name_slot, id, 4);
      PutAt(out, name_slot + 4, kSubdirectory | static_cast<std::uint32_t>(languages_table), 4);
      name_slot += 8;
      directory(languages_table, 1);
      PutAt(out, languages_table + 16, 0x409, 4);
      // Without the high bit, the language entry points at a 16-byte data entry, not at a table.
      PutAt(out, languages_table + 20, static_cast<std::uint32_t>(next_leaf), 4);
      // The data entry holds the data's loaded address, which is the section's address plus the
      // spot where the data is about to be appended, followed by the data's size.
      PutAt(out, next_leaf, rva + static_cast<std::uint32_t>(out.size()), 4);
      PutAt(out, next_leaf + 4, static_cast<std::uint32_t>(data.size()), 4);
      next_leaf += 16;
      out += data;
      while (out.size() % 4 != 0) out.push_back('\0');
    }
  }
  return out;
}

}  // namespace

std::string PictureBytes(const Picture& picture) { return picture.png ? PngBytes(picture) : BitmapBytes(picture); }

std::string IconFile(const std::vector<Picture>& pictures) {
  std::string head;
  Put(head, 0, 2);
  Put(head, 1, 2);
  Put(head, static_cast<std::uint32_t>(pictures.size()), 2);
  std::string data;
  // Pictures start after the 6-byte head and 16 bytes per entry: with two pictures the first lies
  // at 38, the second at 38 plus the first's size.
  auto offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (const Picture& picture : pictures) {
    const std::string bytes = PictureBytes(picture);
    PutEntryHead(head, picture, static_cast<std::uint32_t>(bytes.size()));
    Put(head, offset + static_cast<std::uint32_t>(data.size()), 4);
    data += bytes;
  }
  return head + data;
}

std::string ProgramWithIcons(const std::vector<Picture>& pictures, const std::vector<Picture>& later_group) {
  constexpr std::uint32_t kSectionRva = 0x1000;
  // The section lies at file offset 0x400 but loads at 0x1000, so a reader must map the resource
  // address through the section header.
  constexpr std::uint32_t kSectionFileOffset = 0x400;
  std::map<std::uint32_t, std::map<std::uint32_t, std::string>> resources;
  std::uint32_t id = 1;
  // Type 3 holds the pictures, numbered from 1 across both groups, so the later group's ids follow
  // the first group's.
  for (const Picture& picture : pictures) resources[3][id++] = PictureBytes(picture);
  const std::uint32_t later_first = id;
  for (const Picture& picture : later_group) resources[3][id++] = PictureBytes(picture);
  // Type 14 holds the groups; 7 is below 9, so the first group always has the lower id.
  resources[14][7] = GroupBytes(pictures, 1);
  if (!later_group.empty()) resources[14][9] = GroupBytes(later_group, later_first);
  const std::string section = ResourceSection(resources, kSectionRva);

  std::string image(kSectionFileOffset, '\0');
  PutAt(image, 0, 0x5A4D, 2);  // "MZ"
  // Where the "PE" signature lies, read from offset 0x3C.
  PutAt(image, 0x3C, 0x40, 4);
  PutAt(image, 0x40, 0x00004550, 4);  // "PE\0\0"
  const std::size_t coff = 0x44;
  PutAt(image, coff, 0x8664, 2);  // x86-64
  PutAt(image, coff + 2, 1, 2);   // one section
  // Size of the optional header: 112 bytes of fields and 16 eight-byte directories.
  PutAt(image, coff + 16, 240, 2);
  PutAt(image, coff + 18, 0x22, 2);
  const std::size_t optional = coff + 20;
  // Marks the 64-bit optional header; 16 data directories follow it, and the third (index 2) gives
  // the resource tree's address and size.
  PutAt(image, optional, 0x20B, 2);
  PutAt(image, optional + 108, 16, 4);
  PutAt(image, optional + 112 + 2 * 8, kSectionRva, 4);
  PutAt(image, optional + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(section.size()), 4);
  // The one section header follows the optional header: name, then its loaded size and address,
  // then its size and offset in the file.
  const std::size_t table = optional + 240;
  image.replace(table, 5, ".rsrc");
  PutAt(image, table + 8, static_cast<std::uint32_t>(section.size()), 4);
  PutAt(image, table + 12, kSectionRva, 4);
  PutAt(image, table + 16, static_cast<std::uint32_t>(section.size()), 4);
  PutAt(image, table + 20, kSectionFileOffset, 4);
  return image + section;
}

}  // namespace icon_test
