#pragma once
// File-system operations with the Win32 meanings the program relies on, over Windows-form paths
// (see path_map.h). Failures return false (or the documented value) and set the thread's last error.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file.h"
#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"

namespace platform::fs {

inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

inline constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr std::uint32_t MOVEFILE_COPY_ALLOWED = 0x2;

// Attributes of the name itself (a symbolic link is reported as FILE_ATTRIBUTE_REPARSE_POINT, never followed):
// directory, read-only (no write permission for the owner), hidden (a name starting with '.'); a plain file with
// none of these is FILE_ATTRIBUTE_NORMAL. INVALID_FILE_ATTRIBUTES when it does not exist.
std::uint32_t GetFileAttributes(std::wstring_view path);
// Only the read-only bit has a meaning here: it clears or restores the write permissions.
bool SetFileAttributes(std::wstring_view path, std::uint32_t attributes);

bool PathFileExists(std::wstring_view path);
bool IsDirectory(std::wstring_view path);

// ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when the parent folder is missing.
bool CreateDirectory(std::wstring_view path);
// Creates every missing folder of the path. Returns ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the folder was
// already there, ERROR_FILE_EXISTS when a file holds the name, or the error of the folder that failed.
std::uint32_t SHCreateDirectoryEx(std::wstring_view path);
// Removes an empty folder only (ERROR_DIR_NOT_EMPTY otherwise; ERROR_DIRECTORY for a file or a link).
bool RemoveDirectory(std::wstring_view path);
// Removes a file or a symbolic link (never what it points to); a folder gives ERROR_ACCESS_DENIED.
bool DeleteFile(std::wstring_view path);
// Renames; without MOVEFILE_REPLACE_EXISTING an existing target gives ERROR_ALREADY_EXISTS. A move across devices
// copies then deletes when MOVEFILE_COPY_ALLOWED is given (files only), else ERROR_NOT_SAME_DEVICE.
bool MoveFileEx(std::wstring_view from, std::wstring_view to, std::uint32_t flags);

struct FileInfo {
  std::uint32_t attributes = INVALID_FILE_ATTRIBUTES;
  bool isDirectory = false;
  bool isRegularFile = false;
  bool isSymbolicLink = false;  // the name itself is a link; nothing about the target is reported
  std::uint64_t size = 0;
  std::int64_t modifiedUnixSeconds = 0;
  std::int64_t createdUnixSeconds = 0;  // the status-change time: Linux keeps no creation time everywhere
};
// Status of the name itself, links not followed.
bool GetFileInfo(std::wstring_view path, FileInfo& info);
// Size of a regular file (links followed); -1 when it is missing or not a file.
std::int64_t GetFileSize(std::wstring_view path);

struct DirEntry {
  std::wstring name;  // the plain name, never "." or ".."
  FileInfo info;      // of the entry itself: a link is reported as a link and never followed
};
// Lists a folder in host order (unsorted). False when the folder cannot be opened; a link in the folder's place
// is not entered.
bool ListDirectory(std::wstring_view folder, std::vector<DirEntry>& entries);

// Lists a folder as ListDirectory does, but reads the status only of the entries whose UTF-8 name `wantsStatus`
// picks (and of those whose type the folder's listing does not tell). The others carry their type alone:
// isDirectory, isRegularFile or isSymbolicLink as the listing reports it, attributes INVALID_FILE_ATTRIBUTES, no
// size or times. For walks over many entries that look closely at a few.
bool ListDirectorySelective(std::wstring_view folder, std::vector<DirEntry>& entries,
                            const std::function<bool(std::string_view utf8Name)>& wantsStatus);

// The whole content of a file. False (last error set) when it cannot be opened or read.
bool ReadWholeFile(std::wstring_view path, std::string& bytes);
// Every save goes through here: the bytes are written to a temporary file in the same folder, flushed to disk and
// renamed over the target, so a crash leaves either the old or the new file, never a torn one. The target keeps
// its permission bits when it existed. False when the folder is missing or not writable (nothing is changed).
bool ReplaceFileAtomically(std::wstring_view path, std::string_view bytes);
bool ReplaceHostFileAtomically(const std::string& hostPath, std::string_view bytes);

// A private per-user temporary folder (mode 0700, owned by the user), Windows form with a trailing '\', created on
// first use under $TMPDIR or /tmp. Empty when it cannot be made safely (a foreign owner, a link in its place).
std::wstring GetTempPath();
// Tests: use this host folder instead (created 0700 if missing); an empty text restores the default.
void SetTempFolderForTesting(std::string hostFolder);

}  // namespace platform::fs
