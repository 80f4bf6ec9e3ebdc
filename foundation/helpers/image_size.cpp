#include "foundation/helpers/image_size.h"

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

std::uint32_t Byte(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::int32_t Little16(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) | Byte(b, at + 1) << 8);
}
std::int32_t Big16(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) << 8 | Byte(b, at + 1));
}
std::int32_t Little32(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) | Byte(b, at + 1) << 8 | Byte(b, at + 2) << 16 |
                                   Byte(b, at + 3) << 24);
}
std::int32_t Big32(std::string_view b, size_t at) {
  return static_cast<std::int32_t>(Byte(b, at) << 24 | Byte(b, at + 1) << 16 | Byte(b, at + 2) << 8 |
                                   Byte(b, at + 3));
}

struct HeaderRule {
  char marker[2];
  size_t span;  // bytes from the marker that the fields need
  std::int32_t (*width)(std::string_view, size_t);
  std::int32_t (*height)(std::string_view, size_t);
};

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
  if (platform::fs::FopenAnsi(file, WideToAnsi(path), "rb") != 0) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  bytes.resize(static_cast<size_t>(length));
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

void ScanHeader(std::string_view bytes, const HeaderRule& rule, ImageSize& size) {
  for (size_t p = 0; p + rule.span <= bytes.size(); ++p) {
    if (bytes[p] == rule.marker[0] && bytes[p + 1] == rule.marker[1]) {
      size.width = rule.width(bytes, p);
      size.height = rule.height(bytes, p);
      return;
    }
  }
}

}  // namespace

void GetImageFileSize(const std::wstring& path, ImageSize& size) {
  size = ImageSize();
  if (!platform::fs::File::Open(path, platform::fs::Access::Read, platform::fs::Disposition::OpenExisting)) return;
  const HeaderRule* rule = RuleFor(KindFromPath(path));
  if (!rule) return;
  std::string bytes;
  if (!ReadWholeAnsiFile(path, bytes)) return;
  ScanHeader(bytes, *rule, size);
}
