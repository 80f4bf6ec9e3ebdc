/*
 * Locates a program's main file on disk. FindFileRecursive walks an install folder for an exact
 * file name. The shortcut route first turns a start folder into a walkable one through
 * WalkableFolder, walks it for a .lnk name, then hands the hit to ResolveShortcutTarget. Both
 * routes walk with WalkForFile, which lists each folder through ListSorted and recurses into each
 * subfolder as it meets it; the two differ only in whether an unreadable folder aborts the whole
 * walk. The remaining helpers ask the shell for a folder by CSIDL and strip fixed suffixes to get
 * the Start Menu roots.
 */
#include "software/main_file_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/shellfolders/shell_folders.h"
#include "platform/shellfolders/shell_link.h"
#include "platform/text/text.h"

namespace software {
namespace {

namespace fs = platform::fs;
namespace shell = platform::shellfolders;

// Deeper than any real install tree; a bound so that a hostile tree cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// ReadError is kept apart from NotFound so that the shortcut search can stop on it, while the file
// search treats it as an empty branch.
enum class WalkResult { Found, NotFound, ReadError };

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  // No separator is added when folder already ends in one, so "C:\" joined with "a" gives "C:\a",
  // not "C:\\a".
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

// The folder's entries in NTFS order.
bool ListSorted(const std::wstring& folder, std::vector<fs::DirEntry>& entries) {
  if (!fs::ListDirectory(folder, entries)) return false;
  // The case-insensitive order puts "b.exe" before "C.exe", which a plain byte comparison would
  // reverse.
  std::sort(entries.begin(), entries.end(), [](const fs::DirEntry& a, const fs::DirEntry& b) {
    return platform::text::CompareNoCase(a.name, b.name) < 0;
  });
  return true;
}

// Depth first, entering each subfolder where it is met. With stopOnReadError a folder that cannot be listed ends
// the whole walk; otherwise it only ends that folder's part.
WalkResult WalkForFile(const std::wstring& folder, const std::wstring& fileName, bool stopOnReadError, int depth,
                       std::wstring& found) {
  std::vector<fs::DirEntry> entries;
  // Going deeper than kMaxDepth is reported as a read error. With stopOnReadError, a too-deep tree
  // ends the shortcut search; otherwise only that branch is dropped.
  if (depth > kMaxDepth || !ListSorted(folder, entries)) return WalkResult::ReadError;
  for (const fs::DirEntry& entry : entries) {
    const std::wstring path = Join(folder, entry.name);
    // A directory reached through a symbolic link is never entered, which keeps loops and
    // off-drive targets out of the walk.
    if (entry.info.isDirectory && !entry.info.isSymbolicLink) {
      const WalkResult inner = WalkForFile(path, fileName, stopOnReadError, depth + 1, found);
      // The first hit in sorted order wins and returns through every level above it.
      if (inner == WalkResult::Found) return inner;
      if (inner == WalkResult::ReadError && stopOnReadError) return inner;
    } else if (entry.info.isRegularFile && entry.name == fileName) {
      found = path;
      return WalkResult::Found;
    }
  }
  return WalkResult::NotFound;
}

// Where a searchable start folder is walked: itself, or the folder its link leads to.
std::optional<std::wstring> WalkableFolder(const std::wstring& folder) {
  fs::FileInfo info;
  // A start folder that does not exist gives nullopt.
  if (!fs::GetFileInfo(folder, info)) return std::nullopt;
  std::wstring walked = folder;
  if (info.isSymbolicLink) {
    const std::optional<std::string> host = fs::ToHostPath(folder);
    if (!host) return std::nullopt;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(*host, error);
    // A link that dangles, or leads back to itself (directly or round a loop), has no canonical target.
    if (error) return std::nullopt;
    // The walk then starts from the resolved folder, so any path found lies under the target
    // rather than under the link.
    walked = fs::FromHostPath(target.string());
    if (!fs::GetFileInfo(walked, info)) return std::nullopt;
  }
  std::vector<fs::DirEntry> entries;
  // The folder is listed once here so that a directory that exists but cannot be read is not
  // searchable; the listing itself is discarded.
  if (!info.isDirectory || !fs::ListDirectory(walked, entries)) return std::nullopt;
  return walked;
}

void RemoveEvery(std::wstring& text, std::wstring_view part) {
  // Searching again from the erase point removes every occurrence from left to right, not only a
  // trailing one.
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

std::optional<std::wstring> ShellFolder(int csidl) {
  std::wstring path;
  // Any result other than S_OK counts as the folder being unavailable.
  if (shell::SHGetFolderPath(csidl, shell::SHGFP_TYPE_CURRENT, path) != shell::S_OK) return std::nullopt;
  return path;
}

}  // namespace

bool PathExists(const std::wstring& path) {
  // An empty path is answered without calling the file system.
  return !path.empty() && fs::GetFileAttributes(path) != fs::INVALID_FILE_ATTRIBUTES;
}

bool FindFileRecursive(const std::wstring& folder, const std::wstring& fileName, std::wstring& path) {
  std::wstring found;
  // With false, an unreadable subfolder is skipped. A read error on the top folder itself still
  // ends in false, because no file was found.
  if (WalkForFile(folder, fileName, false, 0, found) != WalkResult::Found) return false;
  path = found;
  return true;
}

bool IsSearchableFolder(const std::wstring& folder) { return WalkableFolder(folder).has_value(); }

void FindShortcutInFolder(const std::wstring& folder, const std::wstring& shortcutName, std::wstring& path) {
  // An empty name returns at once and leaves path unchanged.
  if (shortcutName.empty()) return;
  const std::optional<std::wstring> walked = WalkableFolder(folder);
  if (!walked) return;
  std::wstring shortcut;
  if (WalkForFile(*walked, shortcutName, true, 0, shortcut) == WalkResult::Found) {
    // path is overwritten even when the resolved target is empty text.
    path = ResolveShortcutTarget(shortcut);
  }
}

std::wstring ResolveShortcutTarget(const std::wstring& shortcutPath) {
  const shell::ShellLinkTarget link = shell::ReadShellLinkTarget(shortcutPath);
  // An unreadable link, or a target of kMaxPath characters or more, gives empty text.
  if (link.status != shell::ShellLinkStatus::Ok || link.path.size() >= fs::kMaxPath) return std::wstring();
  std::wstring target = link.path;
  // This fallback runs only when the target as read does not exist. Only the first " (x86)" is
  // erased, so "C:\Program Files (x86)\A\a.exe" becomes "C:\Program Files\A\a.exe" without a check
  // that the new path exists.
  if (fs::GetFileAttributes(target) == fs::INVALID_FILE_ATTRIBUTES) {
    const std::size_t x86 = target.find(L" (x86)");
    if (x86 != std::wstring::npos) target.erase(x86, 6);
  }
  return target;
}

void FindStartMenuShortcutTarget(const std::wstring& programName, std::wstring& path) {
  const std::optional<std::wstring> programs = ShellFolder(shell::CSIDL_COMMON_PROGRAMS);
  // If the folder is unavailable or there is no hit, path keeps the value the caller set.
  if (programs) FindShortcutInFolder(*programs, programName + L".lnk", path);
}

std::optional<std::wstring> CommonStartMenuFolder() {
  std::optional<std::wstring> folder = ShellFolder(shell::CSIDL_COMMON_PROGRAMS);
  // Turns the all-users Programs folder into its Start Menu parent by dropping "\Programs".
  if (folder) RemoveEvery(*folder, L"\\Programs");
  return folder;
}

std::optional<std::wstring> UserStartMenuFolder() {
  std::optional<std::wstring> folder = ShellFolder(shell::CSIDL_ALTSTARTUP);
  if (folder) RemoveEvery(*folder, L"\\Programs\\Startup");
  return folder;
}

std::optional<std::wstring> DesktopFolder() { return ShellFolder(shell::CSIDL_DESKTOP); }

}  // namespace software
