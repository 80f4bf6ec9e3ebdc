#pragma once
// PNG files made from pixels, for the pictures the devportal serves (software icons, carousel pictures): 8-bit
// RGB, one IDAT chunk, no filtering. Enough for a small picture that any decoder reads. Also huge blank ones.

#include <cstdint>
#include <string>

namespace devportal {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::string pixels;  // rows top to bottom, 3 bytes (R, G, B) a pixel, no padding: width * height * 3 bytes
};

// The bytes of a PNG file holding the picture; empty when the sizes do not match the pixels or are not positive.
std::string EncodePng(const RgbPicture& picture);

// A black picture of 1-bit grey: the file stays a few hundred kilobytes however many pixels it names (30000 by
// 30000 is about 110 KB), while a decoder makes gigabytes of them. Empty for sides that are not positive.
std::string EncodeBlankPng(int width, int height);

}  // namespace devportal
