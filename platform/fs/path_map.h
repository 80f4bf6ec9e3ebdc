#pragma once
// The one place that turns a Windows-form path into a host path and back.
//
// Inside the program every path is Windows-form: '\' separators, a drive letter. Here '\' and '/' both separate;
// "Z:\" is the host root "/"; "C:\" is "<Windows root>/drive_c/"; other drive letters name configured folders.
// The Windows root has the layout of a Wine prefix (drive_c/, system.reg, user.reg). A relative path stays relative
// to the process's current folder. Names are UTF-8 on the host. "." and ".." of an absolute path are resolved
// against the path text, never climbing above its drive (as Windows does), so "C:\..\x" is "C:\x".
//
// Names are found as Wine finds them, for every mapped path: a part that names an entry exactly is that entry; a
// part that does not is the entry of its folder that differs only in case, or whose short name it is
// (short_name.h: "C:\PROG~FBU" is "C:\Program Files"); a part that names nothing, and every part below it, keeps the
// spelling it was given, so a path being created lands in the existing folders and only its new parts take the
// given case. Nothing is cached: the file system is asked each time, and a folder is listed only for a part it
// has no exact entry for.

#include <optional>
#include <string>
#include <string_view>

namespace platform::fs {

inline constexpr std::size_t kMaxPath = 260;  // MAX_PATH: buffers the callers size with it hold 259 characters

// The Windows root: set in-process (tests), else from $VZ_WINDOWS_ROOT, else
// "$XDG_DATA_HOME/vovozad/windows" or "~/.local/share/vovozad/windows". An empty text restores that choice.
void SetWindowsRoot(std::string hostFolder);
std::string GetWindowsRoot();

// Maps a drive letter other than C: and Z: to a host folder; an empty folder removes the mapping.
void SetDriveFolder(wchar_t driveLetter, std::string hostFolder);

// Host path (UTF-8) of a Windows-form path; nullopt for a path that names nothing here (an unmapped drive, a
// UNC path, an embedded NUL, a character Windows refuses in names such as "?" or "*", an empty text). Last error
// ERROR_PATH_NOT_FOUND or ERROR_INVALID_NAME then.
std::optional<std::string> ToHostPath(std::wstring_view windowsPath);

// The path with every part that exists spelled as its folder lists it (the long name, the case on disk), the
// rest as given: "C:\PROG~FBU\demo\NEW.TXT" is "C:\Program Files\Demo\NEW.TXT" when only the folders exist. '\'
// separators, "." and ".." resolved, the drive letter in capitals. Empty when the path names nothing here.
std::wstring SpellingOnDisk(std::wstring_view windowsPath);

// Windows form ("Z:\...") of a host path; a relative host path is first made absolute against the current folder.
std::wstring FromHostPath(std::string_view hostPath);

// The program's own full path in Windows form, e.g. "Z:\opt\vovozad\vovozad" for /opt/vovozad/vovozad; empty (last
// error ERROR_INSUFFICIENT_BUFFER) when it would not fit in kMaxPath characters with its terminator.
std::wstring GetModuleFileName();
// Tests put the program in a folder of their own: a host path; an empty text restores the real one.
void SetModuleFileNameForTesting(std::string hostPath);

// "C:\Windows\system32" and "C:\Windows" (under the Windows root).
std::wstring GetSystemDirectory();
std::wstring GetWindowsDirectory();

}  // namespace platform::fs
