/*
 * Maps Windows-form paths to host paths and back. SplitWindowsPath checks the text and splits it
 * into a base (drive folder, root, or nothing for a relative path) and normalized parts.
 * HostNamesOf then asks the file system for each part's on-disk name where the exact name is
 * missing. JoinHostPath assembles the host path, while SpellingOnDisk rebuilds the Windows form
 * from the same names. The Windows root, extra drives and module-path override live in one
 * mutex-guarded static, and the lock is never held across file-system calls.
 */
#include "platform/fs/path_map.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/fs/short_name.h"
#include "platform/fs/windows_path_parts.h"
#include "platform/text/text.h"

namespace platform::fs {
namespace {

// Every field is read and written only while holding mutex.
struct MapConfig {
  std::mutex mutex;
  std::string windowsRoot;             // set in-process; empty: environment or default
  std::map<wchar_t, std::string> drives;  // upper-case letter → host folder
  std::string moduleFileOverride;      // host path; empty: the real executable
};

MapConfig& Config() {
  // A function-local static, built on first use with thread-safe initialization.
  static MapConfig config;
  return config;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  // HOME counts only when absolute; then the password entry; then "/tmp".
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::string DefaultWindowsRoot() {
  // VZ_WINDOWS_ROOT is taken as given, while XDG_DATA_HOME is only used when absolute.
  if (const char* env = std::getenv("VZ_WINDOWS_ROOT"); env && *env) return env;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    return std::string(data) + "/vovozad/windows";
  }
  return HomeFolder() + "/.local/share/vovozad/windows";
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Characters Windows never allows in a name: a path holding one names no file.
bool HasInvalidNameCharacter(std::wstring_view path) {
  // In the drive case only the text after "C:" is checked, so the drive's own colon passes while
  // "a:stream" is refused.
  return path.find_first_of(L"<>\"|?*:") != std::wstring_view::npos;
}

// Splits at either separator, dropping empty parts and "."; ".." takes back the part before it, and at the start
// of a relative path (where there is none to take back) it stays.
std::vector<std::wstring> NormalizedComponents(std::wstring_view rest, bool relative) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // The "<=" also handles the part after the last separator. Relative "a\..\..\b" gives "a", then
  // ".." pops it, then ".." stays, then "b": {"..", "b"}.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring_view part = rest.substr(start, end - start);
    if (part == L"..") {
      // A ".." already kept at the front is not taken back by another, so "..\..\x" keeps both.
      if (!parts.empty() && parts.back() != L"..") {
        parts.pop_back();
      } else if (relative) {
        parts.emplace_back(part);
      }
    } else if (!part.empty() && part != L".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> DriveFolder(wchar_t letter) {
  const wchar_t upper = text::ToUpperChar(letter);
  // Z: and C: are answered before the drive map is consulted, so SetDriveFolder cannot remap them.
  if (upper == L'Z') return std::string("/");
  // GetWindowsRoot takes the mutex itself, so it runs before this function locks; std::mutex is
  // not recursive.
  if (upper == L'C') return WithoutTrailingSlashes(GetWindowsRoot()) + "/drive_c";
  std::lock_guard lock(Config().mutex);
  const auto found = Config().drives.find(upper);
  if (found == Config().drives.end()) return std::nullopt;
  return found->second;
}

bool NameExists(const std::string& host) {
  struct stat status {};
  // An empty host path, left by a relative path with no parts, means the current folder.
  return ::lstat(host.empty() ? "." : host.c_str(), &status) == 0;
}

std::string JoinNames(const std::string& base, const std::vector<std::string>& names, std::size_t count) {
  std::string host = base;
  for (std::size_t i = 0; i < count; ++i) {
    // No slash is added after an empty base, so relative names stay relative, nor after a base
    // that already ends in '/'.
    if (!host.empty() && host.back() != '/') host += '/';
    host += names[i];
  }
  return host;
}

std::optional<std::string> FindEntryIn(const std::string& hostFolder, std::wstring_view wanted) {
  // closedir runs on every return through the unique_ptr deleter.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(hostFolder.empty() ? "." : hostFolder.c_str()),
                                                    &::closedir);
  if (!listing) return std::nullopt;
  // The first entry in readdir order that NamesEntry accepts wins.
  return detail::FindEntryNamed(listing.get(), wanted);
}

std::nullopt_t Fail(std::uint32_t error) {
  SetLastError(error);
  return std::nullopt;
}

std::string CurrentFolder() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  // getcwd writes a NUL-terminated string; the resize trims the unused buffer.
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string RealExecutablePath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink does not terminate; a result filling the whole buffer may be cut short, so it is
  // refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

}  // namespace

void SetWindowsRoot(std::string hostFolder) {
  std::lock_guard lock(Config().mutex);
  // Stored without trailing slashes so "/wr/" joins as "/wr/drive_c".
  Config().windowsRoot = WithoutTrailingSlashes(std::move(hostFolder));
}

std::string GetWindowsRoot() {
  {
    std::lock_guard lock(Config().mutex);
    // The in-process setting wins; when unset, the environment is read on each call, so changes to
    // it take effect at once.
    if (!Config().windowsRoot.empty()) return Config().windowsRoot;
  }
  return WithoutTrailingSlashes(DefaultWindowsRoot());
}

void SetDriveFolder(wchar_t driveLetter, std::string hostFolder) {
  std::lock_guard lock(Config().mutex);
  const wchar_t upper = text::ToUpperChar(driveLetter);
  if (hostFolder.empty()) {
    Config().drives.erase(upper);
  } else {
    Config().drives[upper] = WithoutTrailingSlashes(std::move(hostFolder));
  }
}

namespace detail {

std::optional<WindowsPathParts> SplitWindowsPath(std::wstring_view path) {
  if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (path.find(L'\0') != std::wstring_view::npos) return Fail(ERROR_INVALID_NAME);
  // "\\?\C:\..." is the long-path form of "C:\..."; other "\\" forms are network paths, which name nothing here.
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'?' && IsSeparator(path[3])) {
    // After "\\?\" only a drive form may follow, so "\\?\UNC\..." is refused.
    path.remove_prefix(4);
    if (path.size() < 2 || path[1] != L':') return Fail(ERROR_PATH_NOT_FOUND);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return Fail(ERROR_PATH_NOT_FOUND);
  WindowsPathParts parts;
  parts.trailingSeparator = IsSeparator(path.back());
  if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) {
    const auto base = DriveFolder(path[0]);
    if (!base) return Fail(ERROR_PATH_NOT_FOUND);
    if (HasInvalidNameCharacter(path.substr(2))) return Fail(ERROR_INVALID_NAME);
    // The base is always a capital letter with a backslash: "c:" gives "C:\".
    parts.windowsBase = std::wstring(1, text::ToUpperChar(path[0])) + L":\\";
    parts.hostBase = *base;
    // Parts resolve against the drive base, so "C:foo" maps as "C:\foo".
    parts.parts = NormalizedComponents(path.substr(2), false);
    return parts;
  }
  if (HasInvalidNameCharacter(path)) return Fail(ERROR_INVALID_NAME);
  if (IsSeparator(path[0])) {
    // Rooted without a drive: the drive of the current folder, which is always Z: here.
    parts.windowsBase = L"Z:\\";
    parts.hostBase.push_back('/');  // not an assignment of "/": GCC 12 warns wrongly about that one (-Wrestrict)
  }
  // Only a path without a base is relative, so only there does a leading ".." survive.
  parts.parts = NormalizedComponents(path, parts.hostBase.empty());
  return parts;
}

std::vector<std::string> HostNamesOf(const WindowsPathParts& path) {
  std::vector<std::string> names;
  names.reserve(path.parts.size());
  for (const std::wstring& part : path.parts) names.push_back(text::WideToUtf8(part));
  // Most paths name what exists, or a new name in an existing folder: one look at the whole path, then at the
  // folders from the deepest up, finds where the exact names end.
  std::size_t exact = names.size();
  while (exact > 0 && !NameExists(JoinNames(path.hostBase, names, exact))) --exact;
  if (exact == names.size()) return names;
  for (std::size_t i = exact; i < names.size(); ++i) {
    const std::string folder = JoinNames(path.hostBase, names, i);
    // Below the first corrected part, a folder is listed only when the next exact name is missing
    // under the corrected parents.
    if (i > exact && NameExists(JoinNames(path.hostBase, names, i + 1))) continue;
    std::optional<std::string> found = FindEntryIn(folder, path.parts[i]);
    if (!found) break;  // this part and the ones below it are new
    names[i] = std::move(*found);
  }
  return names;
}

std::string JoinHostPath(const WindowsPathParts& path, const std::vector<std::string>& hostNames) {
  std::string host = JoinNames(path.hostBase, hostNames, hostNames.size());
  // Whenever the parts resolve to nothing and there is no base, the path becomes "." or "./",
  // never an empty text.
  if (host.empty()) host = path.hostBase.empty() && !path.trailingSeparator ? "." : "./";
  // The trailing separator survives, so "C:\Users\" maps to ".../Users/".
  if (path.trailingSeparator && host.back() != '/') host += '/';
  return host;
}

std::optional<std::string> FindEntryNamed(DIR* listing, std::wstring_view wanted) {
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is returned as the listing spells it in UTF-8, not re-encoded from the wide form.
    if (NamesEntry(wanted, text::Utf8ToWide(name))) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<std::string> ToHostPath(std::wstring_view path) {
  const auto parts = detail::SplitWindowsPath(path);
  if (!parts) return std::nullopt;
  return detail::JoinHostPath(*parts, detail::HostNamesOf(*parts));
}

std::wstring SpellingOnDisk(std::wstring_view path) {
  const auto parts = detail::SplitWindowsPath(path);
  // A failed split leaves its last error set and the result empty.
  if (!parts) return {};
  std::wstring windows = parts->windowsBase;
  for (const std::string& name : detail::HostNamesOf(*parts)) {
    // No backslash is added after a base such as "C:\"; a relative path starts empty, so its first
    // name has no leading backslash.
    if (!windows.empty() && windows.back() != L'\\') windows += L'\\';
    windows += text::Utf8ToWide(name);
  }
  if (parts->trailingSeparator && !windows.empty() && windows.back() != L'\\') windows += L'\\';
  return windows;
}

std::wstring FromHostPath(std::string_view hostPath) {
  std::string absolute(hostPath);
  // An empty or relative host path is joined to the current folder first.
  if (absolute.empty() || absolute.front() != '/') absolute = CurrentFolder() + "/" + absolute;
  std::wstring windows = L"Z:";
  bool lastWasSeparator = false;
  for (const wchar_t c : text::Utf8ToWide(absolute)) {
    const bool separator = c == L'/';
    // Runs of '/' collapse into one backslash: "//a//b/" gives "Z:\a\b\".
    if (separator && lastWasSeparator) continue;
    windows += separator ? L'\\' : c;
    lastWasSeparator = separator;
  }
  return windows;
}

std::wstring GetModuleFileName() {
  std::string host;
  {
    std::lock_guard lock(Config().mutex);
    host = Config().moduleFileOverride;
  }
  if (host.empty()) host = RealExecutablePath();
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  std::wstring windows = FromHostPath(host);
  // kMaxPath counts the terminator, so at most 259 characters are returned: "/" plus 256 letters
  // gives "Z:\" plus 256, which is 259 and is accepted.
  if (windows.size() >= kMaxPath) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return {};
  }
  return windows;
}

void SetModuleFileNameForTesting(std::string hostPath) {
  std::lock_guard lock(Config().mutex);
  // An empty path makes GetModuleFileName fall back to the real executable.
  Config().moduleFileOverride = std::move(hostPath);
}

// Spelled as in the Windows root's own layout (a Wine prefix), since host names keep their case.
std::wstring GetSystemDirectory() { return L"C:\\windows\\system32"; }

std::wstring GetWindowsDirectory() { return L"C:\\windows"; }

}  // namespace platform::fs
