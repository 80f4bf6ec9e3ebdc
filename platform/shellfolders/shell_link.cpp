/*
 * Reads a shell link's target through liblnk. ReadShellLinkTarget maps the Windows path to a host
 * path, rejects anything whose size cannot be read, and opens the file with code page 936 for ANSI
 * strings. TargetOf then tries four strings in order: the UTF-16 local path, the network path, the
 * environment location (expanded), and the relative path. It returns the first one present and
 * non-empty. RAII wrappers release liblnk's error objects, and close and free the file, on every
 * return path.
 */
#include "platform/shellfolders/shell_link.h"

#include <liblnk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/shellfolders/windows_environment.h"
#include "platform/text/text.h"

namespace platform::shellfolders {
namespace {

// liblnk reports failures through an error object the caller must free; none of them is shown to anyone.
class LinkError {
 public:
  LinkError() = default;
  ~LinkError() { liblnk_error_free(&error_); }
  LinkError(const LinkError&) = delete;
  LinkError& operator=(const LinkError&) = delete;
  liblnk_error_t** out() {
    // Frees any error left by the previous call before handing out the slot, so one LinkError can
    // serve several liblnk calls in turn.
    liblnk_error_free(&error_);
    return &error_;
  }

 private:
  liblnk_error_t* error_ = nullptr;
};

// An open liblnk file, closed and freed with the object.
class LinkFile {
 public:
  LinkFile() {
    LinkError error;
    // A failed initialisation leaves file_ null, and Open then returns false without calling
    // liblnk.
    if (liblnk_file_initialize(&file_, error.out()) != 1) file_ = nullptr;
  }
  ~LinkFile() {
    if (!file_) return;
    LinkError error;
    // The file is closed only after a successful open, and is freed in either case.
    if (open_) liblnk_file_close(file_, error.out());
    liblnk_file_free(&file_, error.out());
  }
  LinkFile(const LinkFile&) = delete;
  LinkFile& operator=(const LinkFile&) = delete;

  bool Open(const std::string& hostPath) {
    LinkError error;
    // The code page is set before opening so ANSI strings are decoded as code page 936; if setting
    // it fails, Open fails without opening.
    if (!file_ || liblnk_file_set_ascii_codepage(file_, LIBLNK_CODEPAGE_WINDOWS_936, error.out()) != 1) return false;
    open_ = liblnk_file_open(file_, hostPath.c_str(), LIBLNK_OPEN_READ, error.out()) == 1;
    return open_;
  }
  liblnk_file_t* get() const { return file_; }

 private:
  liblnk_file_t* file_ = nullptr;
  bool open_ = false;
};

using SizeGetter = int (*)(liblnk_file_t*, size_t*, liblnk_error_t**);
using StringGetter = int (*)(liblnk_file_t*, uint16_t*, size_t, liblnk_error_t**);

// One of the link's strings, or nullopt when the link lacks it (or it cannot be read); never empty text.
std::optional<std::wstring> ReadString(const LinkFile& file, SizeGetter sizeOf, StringGetter read) {
  LinkError error;
  size_t units = 0;
  // A reported size of zero is treated the same as an absent string.
  if (sizeOf(file.get(), &units, error.out()) != 1 || units == 0) return std::nullopt;
  std::vector<uint16_t> buffer(units, 0);
  if (read(file.get(), buffer.data(), buffer.size(), error.out()) != 1) return std::nullopt;
  std::u16string utf16(buffer.begin(), buffer.end());
  // Truncates at the first NUL. For example, 6 units holding "C:\a", a NUL and one more unit give
  // "C:\a".
  utf16.resize(utf16.find(u'\0') == std::u16string::npos ? utf16.size() : utf16.find(u'\0'));
  // A buffer holding only NULs becomes empty and is reported as absent, which keeps the promise of
  // never returning empty text.
  if (utf16.empty()) return std::nullopt;
  return text::Utf16ToWide(utf16);
}

ShellLinkTarget Found(ShellLinkTargetKind kind, std::wstring path) {
  return {ShellLinkStatus::Ok, kind, std::move(path)};
}

ShellLinkTarget TargetOf(const LinkFile& file) {
  // The local path wins over all other forms; each later kind is tried only when the earlier ones
  // are absent or unreadable.
  if (auto local = ReadString(file, liblnk_file_get_utf16_local_path_size, liblnk_file_get_utf16_local_path)) {
    return Found(ShellLinkTargetKind::LocalPath, std::move(*local));
  }
  if (auto network = ReadString(file, liblnk_file_get_utf16_network_path_size, liblnk_file_get_utf16_network_path)) {
    return Found(ShellLinkTargetKind::NetworkPath, std::move(*network));
  }
  if (auto environment = ReadString(file, liblnk_file_get_utf16_environment_variables_location_size,
                                    liblnk_file_get_utf16_environment_variables_location)) {
    // The environment location is expanded before returning, so the path carries the variables'
    // values, not their names.
    return Found(ShellLinkTargetKind::EnvironmentPath, ExpandEnvironmentStrings(*environment));
  }
  if (auto relative = ReadString(file, liblnk_file_get_utf16_relative_path_size, liblnk_file_get_utf16_relative_path)) {
    return Found(ShellLinkTargetKind::RelativePath, std::move(*relative));
  }
  // None of the four strings was found, which gives NoTarget with an empty path.
  return {ShellLinkStatus::NoTarget, ShellLinkTargetKind::None, {}};
}

}  // namespace

ShellLinkTarget ReadShellLinkTarget(std::wstring_view linkPath) {
  // Only a regular file is handed to liblnk: a folder or a pipe in the link's place is no link.
  const auto host = fs::ToHostPath(linkPath);
  // An unmappable path and an unreadable size both report NotFound.
  if (!host || fs::GetFileSize(linkPath) < 0) return {ShellLinkStatus::NotFound, ShellLinkTargetKind::None, {}};
  LinkFile file;
  // Any open failure, including failure to set the code page, reports NotAShellLink.
  if (!file.Open(*host)) return {ShellLinkStatus::NotAShellLink, ShellLinkTargetKind::None, {}};
  return TargetOf(file);
}

}  // namespace platform::shellfolders
