/*
 * Finds a picture's width and height in two independent ways. GetImageFileSize picks a HeaderRule
 * from the path's ending, reads the whole file through its ANSI path, and takes the fields after
 * the first matching two-byte marker anywhere in the bytes. ReadPictureHeaderSize ignores names:
 * it checks each format's signature at the start of the buffer, walks JPEG segments to the first
 * frame header, and accepts only positive sides. The two paths share only the byte readers.
 */
#include "foundation/helpers/image_size.h"

#include <cstdint>
#include <string_view>

#include "foundation/helpers/text_helpers.h"
#include "platform/fs/ansi_path.h"
#include "platform/fs/file.h"

namespace {

enum class ImageKind { Unknown, Gif, Jpeg, Png, Bmp };

bool EndsWith(const std::wstring& text, std::wstring_view ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

ImageKind KindFromPath(const std::wstring& path) {
  if (path.size() < 3) return ImageKind::Unknown;
  if (EndsWith(path, L"gif")) return ImageKind::Gif;
  if (EndsWith(path, L"jpg") || EndsWith(path, L"jpeg")) return ImageKind::Jpeg;
  if (EndsWith(path, L"png")) return ImageKind::Png;
  if (EndsWith(path, L"bmp")) return ImageKind::Bmp;
  return ImageKind::Unknown;
}

// Reading through unsigned char keeps bytes of 0x80 and above from sign-extending before they are
// shifted.
std::uint32_t Byte(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::int32_t Little16(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) | Byte(b, at + 1) << 8);
}
std::int32_t Big16(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) << 8 | Byte(b, at + 1));
}
// The bytes are combined in unsigned arithmetic and then cast. A top bit of 1 therefore gives a
// negative int32: bytes 80 00 00 00 read big-endian give INT32_MIN.
std::int32_t Little32(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) | Byte(b, at + 1) << 8 | Byte(b, at + 2) << 16 |
                                   Byte(b, at + 3) << 24);
}
std::int32_t Big32(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) << 24 | Byte(b, at + 1) << 16 | Byte(b, at + 2) << 8 |
                                   Byte(b, at + 3));
}

// One rule per file kind: the two bytes to find, how many bytes from the marker must exist, and
// readers that take the fields at fixed offsets from the marker.
struct HeaderRule {
  char marker[2];
  size_t span;  // bytes from the marker that the fields need
  std::int32_t (*width)(std::string_view, size_t);
  std::int32_t (*height)(std::string_view, size_t);
};

// Offsets count from the marker's first byte. GIF: the 00 before the image separator 2C, then left
// and top, width at +6, height at +8. JPEG: FF C0, length, precision, height at +5, width at +7.
// PNG: "IH" of IHDR, width at +4, height at +8. BMP: 28 00 as the low bytes of header size 40,
// width at +4, height at +8. Each span ends at the last field, e.g. 8 + 4 = 12 for PNG.
const HeaderRule* RuleFor(ImageKind kind) {
  static const HeaderRule gif{{'\x00', '\x2C'}, 10, [](std::string_view b, size_t p) { return Little16(b, p + 6); },
                              [](std::string_view b, size_t p) { return Little16(b, p + 8); }};
  static const HeaderRule jpeg{{'\xFF', '\xC0'}, 9, [](std::string_view b, size_t p) { return Big16(b, p + 7); },
                               [](std::string_view b, size_t p) { return Big16(b, p + 5); }};
  static const HeaderRule png{{'\x49', '\x48'}, 12, [](std::string_view b, size_t p) { return Big32(b, p + 4); },
                              [](std::string_view b, size_t p) { return Big32(b, p + 8); }};
  static const HeaderRule bmp{{'\x28', '\x00'}, 12, [](std::string_view b, size_t p) { return Little32(b, p + 4); },
                              [](std::string_view b, size_t p) { return Little32(b, p + 8); }};
  switch (kind) {
    case ImageKind::Gif: return &gif;
    case ImageKind::Jpeg: return &jpeg;
    case ImageKind::Png: return &png;
    case ImageKind::Bmp: return &bmp;
    case ImageKind::Unknown: break;
  }
  return nullptr;
}

bool ReadWholeAnsiFile(const std::wstring& path, std::string& bytes) {
  platform::fs::UniqueStdioFile file;
  // The wide path is narrowed to the ANSI code page first, so a name it cannot express fails to
  // open here; a nonzero result means failure.
  if (platform::fs::FopenAnsi(file, WideToAnsi(path), "rb") != 0) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  long length = std::ftell(file.get());
  // ftell gives -1 on failure, and that is checked before rewinding.
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  bytes.resize(static_cast<size_t>(length));
  // A short read counts as failure, so a partly read file is never scanned.
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

void ScanHeader(std::string_view bytes, const HeaderRule& rule, ImageSize& size) {
  // p + span <= size keeps every field, and the second marker byte, inside the buffer; a file
  // shorter than span is never scanned. With no match, size is left untouched.
  for (size_t p = 0; p + rule.span <= bytes.size(); ++p) {
    if (bytes[p] == rule.marker[0] && bytes[p + 1] == rule.marker[1]) {
      size.width = rule.width(bytes, p);
      size.height = rule.height(bytes, p);
      return;
    }
  }
}

// Written as a subtraction, so at + count cannot overflow.
bool Has(std::string_view bytes, size_t at, size_t count) { return at <= bytes.size() && count <= bytes.size() - at; }

bool PngHeaderSize(std::string_view b, ImageSize& size) {
  // The 8-byte signature is followed by the chunk length (bytes 8-11) and the chunk type (12-15).
  // IHDR's width and height follow at 16 and 20, so bytes 12 to 23 must exist.
  if (!b.starts_with("\x89PNG\r\n\x1A\n") || !Has(b, 12, 12) || b.substr(12, 4) != "IHDR") return false;
  size = {Big32(b, 16), Big32(b, 20)};
  return true;
}

bool GifHeaderSize(std::string_view b, ImageSize& size) {
  // The logical screen's width and height follow the six signature bytes, little-endian; image
  // descriptors are not consulted.
  if ((!b.starts_with("GIF87a") && !b.starts_with("GIF89a")) || !Has(b, 6, 4)) return false;
  size = {Little16(b, 6), Little16(b, 8)};
  return true;
}

// Start-of-frame markers: every FF Cn but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool JpegHeaderSize(std::string_view b, ImageSize& size) {
  if (!b.starts_with("\xFF\xD8")) return false;
  size_t at = 2;
  // Each segment is FF, a marker, and a big-endian length that counts itself but not the marker,
  // so four bytes must remain to read them.
  while (Has(b, at, 4)) {
    if (Byte(b, at) != 0xFF) return false;
    const std::uint32_t marker = Byte(b, at + 1);
    // Fill bytes, and markers that carry no length.
    if (marker == 0xFF) {
      // A single step, so a run of FF fill bytes is consumed one byte at a time until a real
      // marker follows.
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The image data begins, or the image ends, before any frame header.
    if (marker == 0xDA || marker == 0xD9) return false;
    const size_t length = static_cast<size_t>(Big16(b, at + 2));
    // A length below 2 cannot even cover its own two bytes.
    if (length < 2) return false;
    if (IsFrameMarker(marker)) {
      if (!Has(b, at, 9)) return false;
      // After the length comes a precision byte, then the height at +5 and the width at +7.
      size = {Big16(b, at + 7), Big16(b, at + 5)};
      return true;
    }
    // Skips the marker and the segment: an APP1 of length 0x0102 moves at from 2 to 2 + 2 + 258 =
    // 262. A length past the end makes the next Has fail.
    at += 2 + length;
  }
  return false;
}

bool BmpHeaderSize(std::string_view b, ImageSize& size) {
  // The 14-byte file header comes first; the DIB header after it starts with its own size.
  if (!b.starts_with("BM") || !Has(b, 14, 4)) return false;
  const std::int32_t headerSize = Little32(b, 14);
  // The 12-byte core header stores 16-bit width and height.
  if (headerSize == 12 && Has(b, 18, 4)) {
    size = {Little16(b, 18), Little16(b, 20)};
    return true;
  }
  // Any other size below 40 is refused.
  if (headerSize < 40 || !Has(b, 18, 8)) return false;
  const std::int32_t height = Little32(b, 22);
  // INT32_MIN has no positive counterpart: no picture is that tall.
  if (height == INT32_MIN) return false;
  // A negative height marks a top-down bitmap and is reported positive. A negative width is left
  // for the caller's positive-side check to reject.
  size = {Little32(b, 18), height < 0 ? -height : height};
  return true;
}

}  // namespace

bool ReadPictureHeaderSize(std::string_view bytes, ImageSize& size) {
  ImageSize found;
  // Each reader checks its own signature first, and the first to succeed wins. found is a separate
  // value, so size stays unchanged on any failure.
  const bool read = PngHeaderSize(bytes, found) || GifHeaderSize(bytes, found) || JpegHeaderSize(bytes, found) ||
                    BmpHeaderSize(bytes, found);
  // This also rejects a PNG side above INT32_MAX, which arrives negative, and a BMP's negative
  // width.
  if (!read || found.width <= 0 || found.height <= 0) return false;
  size = found;
  return true;
}

void GetImageFileSize(const std::wstring& path, ImageSize& size) {
  // Reset first, so every early return leaves 0 by 0.
  size = ImageSize();
  // The path must open for reading as an existing file. The handle is not kept; the bytes are read
  // again through the ANSI path.
  if (!platform::fs::File::Open(path, platform::fs::Access::Read, platform::fs::Disposition::OpenExisting)) return;
  const HeaderRule* rule = RuleFor(KindFromPath(path));
  if (!rule) return;
  std::string bytes;
  if (!ReadWholeAnsiFile(path, bytes)) return;
  // Unlike ReadPictureHeaderSize, there is no sign check here, so a top-down BMP's negative height
  // is returned as is.
  ScanHeader(bytes, *rule, size);
}
