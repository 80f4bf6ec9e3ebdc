#pragma once
// Finding a program's main file on disk: by name below its install folder, or through a shortcut in the Start
// Menu or on the Desktop.
//
// Folder walks enter subfolders in the order NTFS lists them (names sorted without case) so that "the first hit"
// is the same on every run, and never follow a symbolic link found inside the walked folder: an install folder
// such as "C:\" must not lead the walk round a loop or off the drive. The start folder itself may be a link (Wine
// makes the Desktop one); it is walked where it leads unless it leads back to itself.

#include <optional>
#include <string>

namespace software {

// True and the full path of the first regular file named exactly `fileName` (case-sensitive) below `folder`.
bool FindFileRecursive(const std::wstring& folder, const std::wstring& fileName, std::wstring& path);

// The folder exists, is a directory and can be listed; a link must lead to such a folder other than itself.
bool IsSearchableFolder(const std::wstring& folder);

// On the first regular file named exactly `shortcutName` below `folder`, `path` becomes that shortcut's target
// (possibly empty); without a hit, or on a read error, `path` is left as it was.
void FindShortcutInFolder(const std::wstring& folder, const std::wstring& shortcutName, std::wstring& path);

// The target of a shell link, or empty text when it cannot be read. A target that does not exist loses its first
// " (x86)": a 32-bit program reads the 32-bit program folder where the link means the 64-bit one.
std::wstring ResolveShortcutTarget(const std::wstring& shortcutPath);

// "<program name>.lnk" looked up in the all-users Programs folder; nothing when that folder is unavailable.
void FindStartMenuShortcutTarget(const std::wstring& programName, std::wstring& path);

// The folders the shortcut search looks in; nullopt when the shell cannot give one.
std::optional<std::wstring> CommonStartMenuFolder();  // the all-users Programs folder without "\Programs"
std::optional<std::wstring> UserStartMenuFolder();    // the user's Startup folder without "\Programs\Startup"
std::optional<std::wstring> DesktopFolder();

// An existence test where any file-system error counts as "no": a file or a folder.
bool PathExists(const std::wstring& path);

}  // namespace software
