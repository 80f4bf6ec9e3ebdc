#pragma once
// The shell's special folders (SHGetFolderPath) answered from the Windows root's layout (prefix_layout.h), with the
// Win32 result codes. A folder is reported only when it exists (names compared without case, as on NTFS), unless
// the caller asks to create it or not to verify it; the answer is the Windows-form path as Windows spells it.
//
// The startup folders are spelled "Startup", as Windows names them, although wineboot creates "StartUp": callers
// take the user's Start Menu as the startup folder with "\Programs\Startup" cut out, and that cut must work here too.

#include <cstdint>
#include <string>

namespace platform::shellfolders {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
inline constexpr int CSIDL_FAVORITES = 0x0006;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_RECENT = 0x0008;
inline constexpr int CSIDL_SENDTO = 0x0009;
inline constexpr int CSIDL_STARTMENU = 0x000b;
inline constexpr int CSIDL_MYMUSIC = 0x000d;
inline constexpr int CSIDL_MYVIDEO = 0x000e;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_NETHOOD = 0x0013;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_TEMPLATES = 0x0015;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_STARTUP = 0x0018;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_PRINTHOOD = 0x001b;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_ALTSTARTUP = 0x001d;
inline constexpr int CSIDL_COMMON_ALTSTARTUP = 0x001e;
inline constexpr int CSIDL_COMMON_FAVORITES = 0x001f;
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;
inline constexpr int CSIDL_COOKIES = 0x0021;
inline constexpr int CSIDL_HISTORY = 0x0022;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_SYSTEMX86 = 0x0029;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002b;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002c;
inline constexpr int CSIDL_COMMON_TEMPLATES = 0x002d;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
inline constexpr int CSIDL_COMMON_ADMINTOOLS = 0x002f;
inline constexpr int CSIDL_ADMINTOOLS = 0x0030;
inline constexpr int CSIDL_COMMON_MUSIC = 0x0035;
inline constexpr int CSIDL_COMMON_PICTURES = 0x0036;
inline constexpr int CSIDL_COMMON_VIDEO = 0x0037;

inline constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xff00;

inline constexpr std::uint32_t SHGFP_TYPE_CURRENT = 0;
inline constexpr std::uint32_t SHGFP_TYPE_DEFAULT = 1;  // the same answer: nothing is redirected here

// SHGetFolderPathW: S_OK and the folder; E_INVALIDARG for a CSIDL that names no file-system folder; E_FAIL when
// the folder is missing (and neither CSIDL_FLAG_CREATE nor CSIDL_FLAG_DONT_VERIFY is given), cannot be created, or
// does not fit a MAX_PATH buffer. The path is empty on failure.
HRESULT SHGetFolderPath(int csidl, std::uint32_t flags, std::wstring& path);

// SHGetSpecialFolderPathW: true and the folder, created first when `create` is set; false and empty text otherwise.
bool SHGetSpecialFolderPath(int csidl, bool create, std::wstring& path);

}  // namespace platform::shellfolders
