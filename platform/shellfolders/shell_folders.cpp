/*
 * Maps a CSIDL to a Windows-form path from prefix_layout, then checks the folder, creates it, or
 * skips the check, according to the CSIDL's flag bits. Existence is tested first on the exact
 * spelling and then component by component against directory listings, ignoring case. A folder
 * whose names on disk differ only in case therefore counts as present, and CreateFolder does not
 * make a second one beside it. SHGetFolderPath clears its output first and fills it only on S_OK.
 * SHGetSpecialFolderPath wraps it, adding the create flag when asked.
 */
#include "platform/shellfolders/shell_folders.h"

#include <optional>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"

namespace platform::shellfolders {
namespace {

// Suffixes appended to either the roaming app data folder or ProgramData, so the per-user and
// common Start Menu trees share one spelling. Each constant extends the one before it.
const wchar_t kStartMenu[] = L"\\Microsoft\\Windows\\Start Menu";
const wchar_t kPrograms[] = L"\\Microsoft\\Windows\\Start Menu\\Programs";
const wchar_t kStartup[] = L"\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
const wchar_t kAdminTools[] = L"\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools";

// The folder a CSIDL names, or nullopt for one that is virtual or unknown. The names follow the "Shell Folders"
// values wineboot writes into the hives.
std::optional<std::wstring> FolderOf(int csidl) {
  // Several CSIDLs share one answer: desktop and desktop directory, the two favorites, and startup
  // with alt-startup.
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserProfileFolder() + L"\\Desktop";
    case CSIDL_PERSONAL: return UserProfileFolder() + L"\\Documents";
    case CSIDL_FAVORITES:
    // The common favorites resolve to the user's own Favorites folder, not to a ProgramData or
    // Public one.
    case CSIDL_COMMON_FAVORITES: return UserProfileFolder() + L"\\Favorites";
    case CSIDL_MYMUSIC: return UserProfileFolder() + L"\\Music";
    case CSIDL_MYVIDEO: return UserProfileFolder() + L"\\Videos";
    case CSIDL_MYPICTURES: return UserProfileFolder() + L"\\Pictures";
    case CSIDL_PROFILE: return UserProfileFolder();
    case CSIDL_APPDATA: return RoamingAppDataFolder();
    case CSIDL_STARTMENU: return RoamingAppDataFolder() + kStartMenu;
    case CSIDL_PROGRAMS: return RoamingAppDataFolder() + kPrograms;
    case CSIDL_STARTUP:
    case CSIDL_ALTSTARTUP: return RoamingAppDataFolder() + kStartup;
    case CSIDL_ADMINTOOLS: return RoamingAppDataFolder() + kAdminTools;
    case CSIDL_RECENT: return RoamingAppDataFolder() + L"\\Microsoft\\Windows\\Recent";
    case CSIDL_SENDTO: return RoamingAppDataFolder() + L"\\Microsoft\\Windows\\SendTo";
    case CSIDL_NETHOOD: return RoamingAppDataFolder() + L"\\Microsoft\\Windows\\Network Shortcuts";
    case CSIDL_PRINTHOOD: return RoamingAppDataFolder() + L"\\Microsoft\\Windows\\Printer Shortcuts";
    case CSIDL_TEMPLATES: return RoamingAppDataFolder() + L"\\Microsoft\\Windows\\Templates";
    case CSIDL_LOCAL_APPDATA: return LocalAppDataFolder();
    case CSIDL_INTERNET_CACHE: return LocalAppDataFolder() + L"\\Microsoft\\Windows\\INetCache";
    case CSIDL_COOKIES: return LocalAppDataFolder() + L"\\Microsoft\\Windows\\INetCookies";
    case CSIDL_HISTORY: return LocalAppDataFolder() + L"\\Microsoft\\Windows\\History";
    case CSIDL_COMMON_APPDATA: return ProgramDataFolder();
    case CSIDL_COMMON_STARTMENU: return ProgramDataFolder() + kStartMenu;
    case CSIDL_COMMON_PROGRAMS: return ProgramDataFolder() + kPrograms;
    case CSIDL_COMMON_STARTUP:
    case CSIDL_COMMON_ALTSTARTUP: return ProgramDataFolder() + kStartup;
    case CSIDL_COMMON_ADMINTOOLS: return ProgramDataFolder() + kAdminTools;
    case CSIDL_COMMON_TEMPLATES: return ProgramDataFolder() + L"\\Microsoft\\Windows\\Templates";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return PublicProfileFolder() + L"\\Desktop";
    case CSIDL_COMMON_DOCUMENTS: return PublicProfileFolder() + L"\\Documents";
    case CSIDL_COMMON_MUSIC: return PublicProfileFolder() + L"\\Music";
    case CSIDL_COMMON_PICTURES: return PublicProfileFolder() + L"\\Pictures";
    case CSIDL_COMMON_VIDEO: return PublicProfileFolder() + L"\\Videos";
    case CSIDL_WINDOWS: return WindowsFolder();
    case CSIDL_FONTS: return WindowsFolder() + L"\\Fonts";
    case CSIDL_SYSTEM: return SystemFolder();
    case CSIDL_SYSTEMX86: return SystemX86Folder();
    case CSIDL_PROGRAM_FILES: return ProgramFilesFolder(ProgramFilesView::Process);
    case CSIDL_PROGRAM_FILESX86: return ProgramFilesFolder(ProgramFilesView::X86);
    case CSIDL_PROGRAM_FILES_COMMON: return CommonFilesFolder(ProgramFilesView::Process);
    case CSIDL_PROGRAM_FILES_COMMONX86: return CommonFilesFolder(ProgramFilesView::X86);
    // Virtual folders, such as 0x0001 or 0x000a, and any value not listed above end up here.
    default: return std::nullopt;
  }
}

// Splits on backslashes and drops empty pieces, so L"C:\\a\\\\b\\" yields {"C:", "a", "b"}. A
// leading backslash is dropped too.
std::vector<std::wstring> PathComponents(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The name in the folder that equals `name` without regard to case, when it is a folder (or a link to one).
std::optional<std::wstring> FolderEntryIgnoringCase(const std::wstring& folder, const std::wstring& name) {
  // Trying the exact spelling first avoids listing the folder in the common case.
  if (fs::IsDirectory(folder + L"\\" + name)) return name;
  std::vector<fs::DirEntry> entries;
  // A folder that is missing or cannot be listed ends the search with nullopt.
  if (!fs::ListDirectory(folder, entries)) return std::nullopt;
  for (const auto& entry : entries) {
    // The first entry that matches without regard to case and is a directory wins; a file with a
    // matching name is skipped.
    if (text::EqualsNoCase(entry.name, name) && fs::IsDirectory(folder + L"\\" + entry.name)) return entry.name;
  }
  return std::nullopt;
}

// Whether the folder exists, matching each name as NTFS does (wineboot's spelling may differ from Windows').
bool FolderExists(const std::wstring& path) {
  // Fast path: the layout's spelling is already on disk.
  if (fs::IsDirectory(path)) return true;
  const auto parts = PathComponents(path);
  if (parts.empty()) return false;
  // The drive component is used as given and is never matched against a listing.
  std::wstring current = parts.front();  // the drive, "C:"
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto name = FolderEntryIgnoringCase(current, parts[i]);
    if (!name) return false;
    // Appends the spelling found on disk, so the next listing opens the folder that really exists.
    current += L"\\" + *name;
  }
  return true;
}

bool CreateFolder(const std::wstring& path) {
  // The case-folding check runs before creation, so an existing "StartUp" satisfies "Startup" and
  // SHCreateDirectoryEx is never asked to make a twin.
  if (FolderExists(path)) return true;
  const auto result = fs::SHCreateDirectoryEx(path);
  // ERROR_ALREADY_EXISTS is accepted as success, alongside ERROR_SUCCESS.
  return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

}  // namespace

HRESULT SHGetFolderPath(int csidl, std::uint32_t /*flags*/, std::wstring& path) {
  // Cleared up front so that every failure return below leaves the path empty.
  path.clear();
  // Strips the flag bits 0xff00 before the lookup. For example, 0x8005 (create plus personal)
  // looks up 0x0005, and -1 becomes 0xffff00ff, a negative value that matches no case.
  auto folder = FolderOf(csidl & ~CSIDL_FLAG_MASK);
  if (!folder) return E_INVALIDARG;
  // The length is checked before any disk work. A path of kMaxPath - 1 units passes; a path of
  // kMaxPath units fails, since the caller's buffer also needs the terminator.
  if (folder->size() >= fs::kMaxPath) return E_FAIL;
  // When CREATE and DONT_VERIFY are both set, CREATE takes precedence.
  if (csidl & CSIDL_FLAG_CREATE) {
    if (!CreateFolder(*folder)) return E_FAIL;
  } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !FolderExists(*folder)) {
    return E_FAIL;
  }
  path = std::move(*folder);
  return S_OK;
}

bool SHGetSpecialFolderPath(int csidl, bool create, std::wstring& path) {
  // The flags argument is not read by SHGetFolderPath, so SHGFP_TYPE_CURRENT here is only the
  // customary value. Any result other than S_OK gives false.
  return SHGetFolderPath(csidl | (create ? CSIDL_FLAG_CREATE : 0), SHGFP_TYPE_CURRENT, path) == S_OK;
}

}  // namespace platform::shellfolders
