#pragma once
// The width and height of a picture file, read from its header bytes.

#include <cstdint>
#include <string>
#include <string_view>

struct ImageSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The kind comes from the path's ending, compared in lower case only ("gif", "jpg"/"jpeg", "png", "bmp"); the
// file is opened through its ANSI path and scanned from the start for the first header marker of that kind
// whose fields lie inside the file (GIF 00 2C, JPEG FF C0, PNG "IH", BMP 28 00). What cannot be read stays 0 by 0.
void GetImageFileSize(const std::wstring& path, ImageSize& size);

// The width and height a picture's own header gives, read from its first bytes whatever the file is called: PNG
// (IHDR), GIF (logical screen), JPEG (the first frame header, baseline or progressive, found by walking the
// segments) or BMP (core or info header; a top-down bitmap's height is given positive). False for any other kind,
// a header cut short or a side of 0, so a caller can refuse a picture before a decoder allocates its pixels.
bool ReadPictureHeaderSize(std::string_view bytes, ImageSize& size);
