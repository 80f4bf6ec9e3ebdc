#pragma once
// How a Windows-form path is taken apart and found on the host: internal to platform/fs, shared by the path
// mapping (path_map.h) and the folder handles (folder_handle.h), so both read a path the same way.

#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs::detail {

struct WindowsPathParts {
  std::wstring windowsBase;         // "C:\" for a path on a drive ("Z:\" for a rooted one); empty when relative
  std::string hostBase;             // the host folder of that drive; empty when relative
  std::vector<std::wstring> parts;  // '.' and empty parts dropped; ".." resolved, except at the start of a relative path
  bool trailingSeparator = false;
};

// Nullopt, with the last error ToHostPath documents, for a path that names nothing here.
std::optional<WindowsPathParts> SplitWindowsPath(std::wstring_view path);

// The host name of each part: the part as written when an entry has that name exactly; otherwise the first entry in
// listing order the part names without regard to case or as its short name (short_name.h); otherwise, from that
// part on, the parts as written (they do not exist: a path being created keeps their case). A folder is listed only
// where its part has no exact entry.
std::vector<std::string> HostNamesOf(const WindowsPathParts& path);

std::string JoinHostPath(const WindowsPathParts& path, const std::vector<std::string>& hostNames);

// The entry of an open listing that `wanted` names, when none has that name exactly (see HostNamesOf).
std::optional<std::string> FindEntryNamed(DIR* listing, std::wstring_view wanted);

}  // namespace platform::fs::detail
