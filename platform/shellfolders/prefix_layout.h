#pragma once
// Where the standard Windows folders lie in the Windows root, in Windows form. The root is a prefix as wineboot
// (Wine 8) lays it out: the user's profile is C:\users\<name> with <name> the host account's name, the all-users
// data is C:\ProgramData, the shared profile C:\users\Public, and the Windows folders are spelled in lower case
// (C:\windows\system32). Shell folders and the environment are both answered from here, so they always agree.
//
// Which program folder a program calls its own depends on its bitness, as on Windows: a 32-bit process on 64-bit
// Windows gets "C:\Program Files (x86)", and "C:\Program Files" only as the 64-bit one. The bitness of the system
// and of the process is the registry's WOW64 configuration (platform/registry), so the folders always match the
// registry view the process reads.

#include <string>

namespace platform::shellfolders {

struct PrefixLayoutConfig {
  std::wstring userName;  // empty: the host account's name, as Wine takes it
};

// The layout described from now on in this process; Reset goes back to the defaults above.
void SetPrefixLayoutConfig(PrefixLayoutConfig config);
void ResetPrefixLayoutConfig();

// The profile name Wine gives the host account: the account's name, or its numeric id when the account has no name.
std::wstring WineUserName();

bool IsSystem64Bit();
// A 32-bit process on 64-bit Windows (what IsWow64Process reports).
bool IsProcessUnderWow64();

enum class ProgramFilesView {
  Process,  // the folder the process calls "Program Files"
  X86,      // the 32-bit programs' folder
  Native,   // the system's own bitness ("ProgramW6432"); on 32-bit Windows the same as the others
};

std::wstring UserProfileFolder();    // C:\users\<name>
std::wstring RoamingAppDataFolder(); // C:\users\<name>\AppData\Roaming
std::wstring LocalAppDataFolder();   // C:\users\<name>\AppData\Local
std::wstring UserTempFolder();       // C:\users\<name>\Temp
std::wstring PublicProfileFolder();  // C:\users\Public
std::wstring ProgramDataFolder();    // C:\ProgramData
std::wstring ProgramFilesFolder(ProgramFilesView view);
std::wstring CommonFilesFolder(ProgramFilesView view);
std::wstring WindowsFolder();        // C:\windows
std::wstring SystemFolder();         // C:\windows\system32
std::wstring SystemX86Folder();      // C:\windows\syswow64 on 64-bit Windows

}  // namespace platform::shellfolders
