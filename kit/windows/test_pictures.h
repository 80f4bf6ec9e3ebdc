#pragma once
// Pictures made in memory for kit window tests: a looping GIF of solid frames, PNG bytes of any picture, and an
// image source that serves them as files of the "cef" skin folder's images.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/render/bitmap.h"
#include "kit/render/image_png.h"
#include "kit/render/image_source.h"

namespace kit::test {

// The colour table of MakeGif, by index.
inline constexpr std::uint32_t kGifColours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};

// One frame of a test GIF: an index into kGifColours and its delay in 1/100 s.
struct GifFrame {
  int colour;
  int delay_cs;
};

// Codes of `bits` bits, packed from the least significant bit up as GIF's LZW data is.
class GifBitPacker {
 public:
  void Put(int code, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if (code & (1 << i)) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (used_ % 8)));
      ++used_;
    }
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// A looping 4x4 GIF of solid frames. Each pixel is sent after a clear code, so the code width never grows and the
// encoder needs no dictionary.
inline std::string MakeGif(const std::vector<GifFrame>& frames) {
  std::string gif = "GIF89a";
  gif += std::string("\x04\x00\x04\x00\x91\x00\x00", 7);  // 4x4, a global table of 4 colours
  gif += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
  gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  for (const GifFrame& frame : frames) {
    gif += std::string("\x21\xf9\x04\x04", 4);  // graphic control: keep the frame, then the delay
    gif += static_cast<char>(frame.delay_cs & 0xff);
    gif += static_cast<char>((frame.delay_cs >> 8) & 0xff);
    gif += std::string("\x00\x00", 2);
    gif += std::string("\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00\x02", 11);  // the whole 4x4, LZW minimum 2
    constexpr int kClear = 4, kEnd = 5, kBits = 3;
    GifBitPacker data;
    for (int pixel = 0; pixel < 16; ++pixel) {
      data.Put(kClear, kBits);
      data.Put(frame.colour, kBits);
    }
    data.Put(kEnd, kBits);
    gif += static_cast<char>(data.Bytes().size());
    gif += data.Bytes();
    gif += '\0';
  }
  return gif + '\x3b';
}

// The bytes of `image` as a PNG file.
inline std::string MakePng(const Image& image) {
  static int serial = 0;
  const std::string path = ::testing::TempDir() + "kit_test_picture_" + std::to_string(++serial) + ".png";
  EXPECT_TRUE(WritePng(image, path));
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class MemoryImageSource : public IImageSource {
 public:
  // `name` as a skin names it after "skin/images/".
  void Put(const std::string& name, std::string bytes) {
    files_["skin/themes/default/cef/skin/images/" + name] = std::move(bytes);
  }
  bool ReadSkinFile(const std::string& archive_path, std::string* bytes) override {
    auto found = files_.find(archive_path);
    if (found == files_.end()) return false;
    *bytes = found->second;
    return true;
  }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace kit::test
