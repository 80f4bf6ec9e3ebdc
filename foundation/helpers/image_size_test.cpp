/*
 * Tests both size readers on pictures built byte by byte. For the file reader, each picture is
 * written to a temporary folder and read back through a Windows-style path, which checks the
 * ending rules, ANSI naming and the raw marker scan. The in-memory reader gets valid, crafted and
 * hostile headers, and must leave its output untouched whenever it returns false.
 */
#include "foundation/helpers/image_size.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

// Each int is narrowed to one char, so values 0 to 255 give exactly those bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// Header-only pictures, as the encoders lay out their first bytes.
std::string Png(std::uint32_t width, std::uint32_t height) {
  // The signature, then an IHDR chunk of length 13 with big-endian width and height, bit depth 8,
  // colour type 6, three zero method bytes, and four CRC bytes that neither reader checks.
  return Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}) +
         Bytes({int(width >> 24), int(width >> 16 & 0xFF), int(width >> 8 & 0xFF), int(width & 0xFF)}) +
         Bytes({int(height >> 24), int(height >> 16 & 0xFF), int(height >> 8 & 0xFF), int(height & 0xFF)}) +
         Bytes({8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78});
}

// The logical screen is 1 by 1 whatever size is asked for. The scan reader therefore returns the
// descriptor's size, while the header reader returns 1 by 1. The last colour-table byte, 0,
// supplies the 00 before 2C that the scan looks for.
std::string Gif(int width, int height) {
  // Logical screen, a 2-colour table, then the image descriptor (2C) whose size the reader takes.
  return "GIF89a" + Bytes({1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}) +
         Bytes({0x2C, 0, 0, 0, 0, width & 0xFF, width >> 8, height & 0xFF, height >> 8, 0}) +
         Bytes({2, 2, 0x44, 0x01, 0, 0x3B});
}

// SOI, a 16-byte JFIF APP0, then a frame header of length 17 with precision 8, height before width
// and three components, and EOI at the end. frameMarker picks baseline C0 or another frame kind.
std::string Jpeg(int width, int height, int frameMarker = 0xC0) {
  return Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}) +
         Bytes({0xFF, frameMarker, 0, 17, 8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3}) +
         Bytes({1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9});
}

// A 14-byte file header (size 62, pixel data at 54), then a 40-byte info header with 1 plane and
// 24 bits per pixel, then 8 bytes of pixels. A negative height is written as its two's-complement
// bytes.
std::string Bmp(std::int32_t width, std::int32_t height) {
  auto le32 = [](std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return Bytes({int(u & 0xFF), int(u >> 8 & 0xFF), int(u >> 16 & 0xFF), int(u >> 24)});
  };
  return "BM" + le32(62) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) +
         Bytes({1, 0, 24, 0}) + le32(0) + le32(8) + le32(2835) + le32(2835) + le32(0) + le32(0) + std::string(8, '\0');
}

// The sizes come from GetImageFileSize's marker scan. So a progressive JPEG (no FF C0) gives 0 by
// 0, an upper-case ending is not recognised, and 22 bytes of PNG stop short of the 24 that the IH
// marker at 12 needs.
TEST(GetImageFileSize, ReadsEachKindFromItsHeader) {
  vztest::TempDir dir;
  struct Row {
    const char* name;
    std::string bytes;
    std::int32_t width, height;
  };
  const Row rows[] = {
      {"a.png", Png(640, 480), 640, 480},
      {"a.gif", Gif(300, 2), 300, 2},
      {"a.jpg", Jpeg(1024, 768), 1024, 768},
      {"a.jpeg", Jpeg(16, 9), 16, 9},
      {"a.bmp", Bmp(5, -3), 5, -3},  // a top-down bitmap gives its negative height
      {"progressive.jpg", Jpeg(16, 9, 0xC2), 0, 0},
      {"upper.PNG", Png(640, 480), 0, 0},  // endings are compared in lower case only
      {"a.tif", Png(640, 480), 0, 0},
      {"truncated.png", Png(640, 480).substr(0, 22), 0, 0},
      {"empty.gif", "", 0, 0},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80.png", Png(640, 480), 0, 0},  // the ANSI path cannot name it
      {"\xE4\xB8\xAD\xE6\x96\x87.png", Png(64, 48), 64, 48},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Written through the host path and read back through the Windows form of the same name.
    vztest::WriteBytes(dir.Host(row.name), row.bytes);
    // Starting from 7 by 7 shows that every failure resets to 0 by 0 rather than leaving the old
    // size.
    ImageSize size{7, 7};
    GetImageFileSize(dir.Windows(row.name), size);
    EXPECT_EQ(size.width, row.width);
    EXPECT_EQ(size.height, row.height);
  }
}

// A missing file, a folder with a picture ending, and a path too short for any ending all give 0.
TEST(GetImageFileSize, MissingFilesAndFoldersGiveZero) {
  vztest::TempDir dir;
  ImageSize size{7, 7};
  GetImageFileSize(dir.Windows("missing.png"), size);
  EXPECT_EQ(size.width, 0);
  std::filesystem::create_directories(dir.Host("folder.png"));
  size = {7, 7};
  GetImageFileSize(dir.Windows("folder.png"), size);
  EXPECT_EQ(size.height, 0);
  size = {7, 7};
  GetImageFileSize(L"ng", size);
  EXPECT_EQ(size.width, 0);
}

// The kind is told by the bytes, not a name, so a picture cannot pass as another kind to get past a size check.
TEST(ReadPictureHeaderSize, ReadsEachKindFromItsOwnBytes) {
  // SOI, the given segments, then a frame header whose height and width bytes, 0x7530, are 30000
  // each.
  auto jpegWith = [](const std::string& segments, int marker) {
    return Bytes({0xFF, 0xD8}) + segments + Bytes({0xFF, marker, 0, 17, 8, 0x75, 0x30, 0x75, 0x30, 3});
  };
  // The length 0x0102 = 258 covers its own two bytes plus the 256 'x' bytes that follow.
  const std::string exif = Bytes({0xFF, 0xE1, 0x01, 0x02}) + std::string(0x100, 'x');  // 258 bytes of APP1
  struct Row {
    const char* what;
    std::string bytes;
    bool read;
    std::int32_t width, height;
  };
  // The FF FF fill after APP1 is stepped over a byte at a time, and C4 with length 2 is skipped as
  // a table. 0x80000000 arrives as a negative width and is refused. A BMP with an INT32_MIN height
  // is refused rather than negated.
  const Row rows[] = {
      {"png", Png(640, 480), true, 640, 480},
      {"png of 30000 by 30000", Png(30000, 30000), true, 30000, 30000},
      {"gif: its logical screen", Gif(300, 2), true, 1, 1},
      {"jpeg", Jpeg(1024, 768), true, 1024, 768},
      {"progressive jpeg", Jpeg(16, 9, 0xC2), true, 16, 9},
      {"jpeg: the frame after an APP segment and fill bytes", jpegWith(exif + Bytes({0xFF, 0xFF}), 0xC1), true,
       30000, 30000},
      {"jpeg: C4 is a table, not a frame", jpegWith(Bytes({0xFF, 0xC4, 0, 2}), 0xC0), true, 30000, 30000},
      {"jpeg: the data before any frame", Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), false, 0, 0},
      {"jpeg: a segment longer than the file", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x7F, 0xFF, 0, 0}), false, 0, 0},
      {"bmp, top-down", Bmp(5, -3), true, 5, 3},
      {"bmp with the core header", "BM" + std::string(12, '\0') + Bytes({12, 0, 0, 0, 7, 0, 9, 0, 1, 0, 24, 0}),
       true, 7, 9},
      {"bmp of the tallest negative height", Bmp(5, INT32_MIN), false, 0, 0},
      {"png of width 0", Png(0, 480), false, 0, 0},
      {"png wider than a signed side", Png(0x80000000u, 1), false, 0, 0},
      {"png cut short", Png(640, 480).substr(0, 22), false, 0, 0},
      {"png signature without IHDR", Png(640, 480).replace(12, 4, "IDAT"), false, 0, 0},
      {"an HTML page", "<html><body>404</body></html>", false, 0, 0},
      {"nothing", "", false, 0, 0},
      {"tiff", Bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ImageSize size{7, 7};
    EXPECT_EQ(ReadPictureHeaderSize(row.bytes, size), row.read);
    // On false, the 7 by 7 must survive, which shows size is written only on success.
    EXPECT_EQ(size.width, row.read ? row.width : 7);
    EXPECT_EQ(size.height, row.read ? row.height : 7);
  }
}

}  // namespace
