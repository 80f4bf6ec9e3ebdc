#include "shell/shell_file_icon.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "kit/render/decoded_image.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/dpi_manager.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "shell/icon_resource.h"

namespace {

constexpr wchar_t kInstallerProgram[] = L"C:\\Windows\\SYSTEM32\\MsiExec.exe";
// Enough for every program of a well-filled machine; past it the pictures are read again.
constexpr std::size_t kMaxKeptIcons = 512;

struct KeptIcon {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  int scale = 0;
  ui::Bitmap icon;
};

std::mutex& KeptLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::wstring, KeptIcon>& Kept() {
  static std::map<std::wstring, KeptIcon> kept;
  return kept;
}

std::wstring WithoutQuotes(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    if (c != L'"') out.push_back(c);
  }
  return out;
}

// Each pair of backslashes becomes one, scanning on after the one kept: three in a row become two.
std::wstring SingleBackslashes(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'\\') ++i;
  }
  return out;
}

ui::Bitmap ReadIcon(const std::wstring& path, std::int64_t size) {
  platform::fs::File file = platform::fs::File::Open(path, platform::fs::Access::Read,
                                                     platform::fs::Disposition::OpenExisting);
  if (!file) return {};
  const IconByteReader read = [&file](std::uint64_t offset, std::uint32_t length) -> std::optional<std::string> {
    if (!file.Seek(static_cast<std::int64_t>(offset), platform::fs::SeekOrigin::Begin)) return std::nullopt;
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t read_now = 0;
      if (!file.Read(std::span<char>(bytes.data() + done, bytes.size() - done), read_now) || read_now == 0) {
        return std::nullopt;
      }
      done += read_now;
    }
    return bytes;
  };
  const std::optional<std::string> picture =
      ReadIconPicture(read, static_cast<std::uint64_t>(size), ui::DpiManager::ScaleInt(kSoftIconDesignSize));
  if (!picture) return {};
  std::optional<kit::DecodedImage> decoded = kit::DecodeImage(*picture, 100);
  if (!decoded) return {};
  return decoded->Frame(0).Clone();
}

}  // namespace

std::wstring NormalizeIconPath(const std::wstring& text) {
  std::wstring path = SingleBackslashes(WithoutQuotes(text));
  // The extension's dot and three letters; an icon index such as ",0" after them goes.
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && path.size() > dot + 4) path.resize(dot + 4);
  if (!platform::fs::PathFileExists(path)) return kInstallerProgram;
  return path;
}

ui::Bitmap GetShellFileIcon(const std::wstring& path) {
  // Only a regular file is read: a folder has no picture of its own here, and a device or a pipe would never end.
  const std::int64_t size = platform::fs::GetFileSize(path);
  if (size <= 0) return {};
  platform::fs::FileInfo info;
  platform::fs::GetFileInfo(path, info);
  const int scale = ui::DpiManager::GetScale();
  {
    std::lock_guard guard(KeptLock());
    const auto kept = Kept().find(path);
    if (kept != Kept().end() && kept->second.size == size && kept->second.modified == info.modifiedUnixSeconds &&
        kept->second.scale == scale) {
      return kept->second.icon.Clone();
    }
  }
  ui::Bitmap icon = ReadIcon(path, size);
  std::lock_guard guard(KeptLock());
  if (Kept().size() >= kMaxKeptIcons) Kept().clear();
  Kept()[path] = KeptIcon{size, info.modifiedUnixSeconds, scale, icon.Clone()};
  return icon;
}

ui::Bitmap CreateBitmapFromIcon(const ui::Bitmap& icon) {
  if (icon.IsEmpty()) return {};
  const int side = ui::DpiManager::ScaleInt(kSoftIconDesignSize);
  if (icon.Width() == side && icon.Height() == side) return icon.Clone();
  kit::OffscreenCanvas canvas(side, side, kit::RenderOptions{});
  canvas.Context().DrawBitmap(icon, {0, 0, side, side}, {0, 0, icon.Width(), icon.Height()}, 255);
  return canvas.Snapshot();
}

void ClearShellFileIcons() {
  std::lock_guard guard(KeptLock());
  Kept().clear();
}
