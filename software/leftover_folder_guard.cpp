/*
 * Decides whether a rule's folder may be cleaned. JudgeLeftoverFolderText works on the text alone:
 * it refuses an empty path, a '%', a path without a drive, drive Z: and the drive root, then dot
 * or empty parts, then any folder that is, or lies above, an entry of a protected list rebuilt on
 * every call, and then the same places inside any profile. JudgeLeftoverFolder repeats the text
 * checks on the disk's spelling and then opens the folder, handing the open handle to the caller.
 * Every comparison runs on Normalized text, so case and '/' against '\' never change a verdict.
 */
#include "software/leftover_folder_guard.h"

#include <utility>
#include <vector>

#include "foundation/helpers/path_helpers.h"
#include "platform/fs/folder_handle.h"
#include "platform/fs/fs.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/shellfolders/shell_folders.h"
#include "platform/text/text.h"

namespace {

namespace sf = platform::shellfolders;

// Upper-cased, '/' made '\', without trailing separators.
std::wstring Normalized(std::wstring_view path) {
  std::wstring text = platform::text::ToUpper(path);
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return text;
}

// Entries come back as the shell spells them; callers normalize each one, and
// JudgeLeftoverFolderText skips empty ones.
std::vector<std::wstring> ProtectedFolders() {
  std::vector<std::wstring> folders = {
      sf::WindowsFolder(),
      sf::SystemFolder(),
      sf::SystemX86Folder(),
      sf::ProgramFilesFolder(sf::ProgramFilesView::Process),
      sf::ProgramFilesFolder(sf::ProgramFilesView::X86),
      sf::ProgramFilesFolder(sf::ProgramFilesView::Native),
      sf::CommonFilesFolder(sf::ProgramFilesView::Process),
      sf::CommonFilesFolder(sf::ProgramFilesView::X86),
      sf::CommonFilesFolder(sf::ProgramFilesView::Native),
      sf::ProgramDataFolder(),
      sf::UserProfileFolder(),
      sf::UserProfileFolder() + L"\\AppData",
      sf::UserProfileFolder() + L"\\AppData\\LocalLow",
      sf::RoamingAppDataFolder(),
      sf::LocalAppDataFolder(),
      sf::UserTempFolder(),
      sf::PublicProfileFolder(),
      GetExeDir(),
  };
  for (int csidl : {sf::CSIDL_DESKTOPDIRECTORY, sf::CSIDL_PERSONAL, sf::CSIDL_MYPICTURES, sf::CSIDL_MYMUSIC,
                    sf::CSIDL_MYVIDEO, sf::CSIDL_FAVORITES, sf::CSIDL_STARTMENU, sf::CSIDL_PROGRAMS,
                    sf::CSIDL_COMMON_STARTMENU, sf::CSIDL_COMMON_PROGRAMS, sf::CSIDL_COMMON_DESKTOPDIRECTORY,
                    sf::CSIDL_COMMON_DOCUMENTS, sf::CSIDL_TEMPLATES, sf::CSIDL_COMMON_APPDATA}) {
    std::wstring path;
    // CSIDL_FLAG_DONT_VERIFY asks for the path even when the folder does not exist yet; only a
    // lookup that returns S_OK adds an entry.
    if (sf::SHGetFolderPath(csidl | sf::CSIDL_FLAG_DONT_VERIFY, sf::SHGFP_TYPE_CURRENT, path) == sf::S_OK) {
      folders.push_back(path);
    }
  }
  folders.push_back(sf::UserProfileFolder() + L"\\Downloads");
  const std::wstring profile = sf::UserProfileFolder();
  const auto cut = profile.rfind(L'\\');
  if (cut != std::wstring::npos) folders.push_back(profile.substr(0, cut));  // C:\users
  return folders;
}

// True when `folder` is `protectedFolder` or lies above it.
bool IsSameOrAbove(const std::wstring& folder, const std::wstring& protectedFolder) {
  // The prefix must end on a part boundary: "C:\APP" against "C:\APPDATA" matches as a prefix, but
  // the next character is 'D', not '\', so the result is false; against "C:\APP\X" it is true.
  if (protectedFolder.size() < folder.size()) return false;
  if (protectedFolder.compare(0, folder.size(), folder) != 0) return false;
  return protectedFolder.size() == folder.size() || protectedFolder[folder.size()] == L'\\';
}

bool HasDotOrEmptyPart(const std::wstring& normalized) {
  // The loop runs while start <= size, so the last part is checked too: "C:\A\\B" has an empty
  // middle part and "C:\A\..\B" has "..", and both return true.
  std::size_t start = 3;  // past "X:\"
  while (start <= normalized.size()) {
    std::size_t end = normalized.find(L'\\', start);
    if (end == std::wstring::npos) end = normalized.size();
    const std::wstring_view part(normalized.data() + start, end - start);
    if (part.empty() || part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

bool IsDriveLetter(wchar_t c) { return c >= L'A' && c <= L'Z'; }

// Every profile of the users folder (another user's, "Default", "Public") holds what the user's own holds: its root
// and the protected folders inside it, at the same places.
bool IsProtectedInAnyProfile(const std::wstring& normalized, const std::vector<std::wstring>& protectedFolders) {
  const std::wstring profile = Normalized(sf::UserProfileFolder());
  const auto cut = profile.rfind(L'\\');
  if (cut == std::wstring::npos) return false;
  const std::wstring users = profile.substr(0, cut + 1);  // "C:\USERS\"
  // A path must be longer than "C:\USERS\", so the users folder itself is not handled here; the
  // protected list holds it.
  if (normalized.size() <= users.size() || normalized.compare(0, users.size(), users) != 0) return false;
  const auto nameEnd = normalized.find(L'\\', users.size());
  if (nameEnd == std::wstring::npos) return true;  // a profile root
  // Each protected folder inside the user's own profile is cut down to its relative part, e.g.
  // "APPDATA\ROAMING". Then "C:\USERS\OTHER\APPDATA" lies above it and is protected, while
  // "C:\USERS\OTHER\APPDATA\ROAMING\APP" is not.
  const std::wstring inside = normalized.substr(nameEnd + 1);
  for (const std::wstring& protectedFolder : protectedFolders) {
    const std::wstring folder = Normalized(protectedFolder);
    if (folder.size() <= profile.size() || folder.compare(0, profile.size(), profile) != 0 ||
        folder[profile.size()] != L'\\') {
      continue;
    }
    if (IsSameOrAbove(inside, folder.substr(profile.size() + 1))) return true;
  }
  return false;
}

}  // namespace

LeftoverFolderVerdict JudgeLeftoverFolderText(const std::wstring& folder) {
  if (folder.empty()) return LeftoverFolderVerdict::Empty;
  if (folder.find(L'%') != std::wstring::npos) return LeftoverFolderVerdict::UnexpandedVariable;
  const std::wstring normalized = Normalized(folder);
  if (normalized.size() < 3 || !IsDriveLetter(normalized[0]) || normalized[1] != L':' || normalized[2] != L'\\') {
    return LeftoverFolderVerdict::NotAbsolute;
  }
  // Drive Z: is refused before any other check, so no path on it gets a later verdict.
  if (normalized[0] == L'Z') return LeftoverFolderVerdict::HostDrive;
  if (normalized.size() == 3) return LeftoverFolderVerdict::Protected;  // the drive root
  // The dot check comes after the drive-root check, so the start index 3 always points past "X:\".
  if (HasDotOrEmptyPart(normalized)) return LeftoverFolderVerdict::DotOrEmptyPart;
  const std::vector<std::wstring> protectedFolders = ProtectedFolders();
  for (const std::wstring& protectedFolder : protectedFolders) {
    if (!protectedFolder.empty() && IsSameOrAbove(normalized, Normalized(protectedFolder))) {
      return LeftoverFolderVerdict::Protected;
    }
  }
  if (IsProtectedInAnyProfile(normalized, protectedFolders)) return LeftoverFolderVerdict::Protected;
  return LeftoverFolderVerdict::Accepted;
}

LeftoverFolderVerdict JudgeLeftoverFolder(const std::wstring& folder, platform::fs::FolderHandle* opened) {
  LeftoverFolderVerdict verdict = JudgeLeftoverFolderText(folder);
  if (verdict != LeftoverFolderVerdict::Accepted) return verdict;
  // A short name ("C:\PROG~FBU") names the same folder as its long name: it is judged as the disk spells it too.
  const std::wstring onDisk = platform::fs::SpellingOnDisk(folder);
  if (Normalized(onDisk) != Normalized(folder)) {
    verdict = JudgeLeftoverFolderText(onDisk);
    if (verdict != LeftoverFolderVerdict::Accepted) return verdict;
  }
  platform::fs::FolderHandle handle = platform::fs::FolderHandle::Open(folder);
  // A failed open is a link only when the last error is ERROR_STOPPED_ON_SYMLINK; any other
  // failure, a file in place of a folder included, counts as Missing.
  if (!handle) {
    return platform::GetLastError() == platform::ERROR_STOPPED_ON_SYMLINK ? LeftoverFolderVerdict::SymbolicLink
                                                                          : LeftoverFolderVerdict::Missing;
  }
  // The handle moves to the caller only when `opened` is given, so the caller holds the same
  // folder that was judged.
  if (opened) *opened = std::move(handle);
  return LeftoverFolderVerdict::Accepted;
}

const char* LeftoverFolderVerdictName(LeftoverFolderVerdict verdict) {
  switch (verdict) {
    case LeftoverFolderVerdict::Accepted: return "accepted";
    case LeftoverFolderVerdict::Empty: return "empty path";
    case LeftoverFolderVerdict::UnexpandedVariable: return "variable left unexpanded";
    case LeftoverFolderVerdict::NotAbsolute: return "not an absolute path";
    case LeftoverFolderVerdict::HostDrive: return "on the host drive";
    case LeftoverFolderVerdict::DotOrEmptyPart: return "'.', '..' or an empty part";
    case LeftoverFolderVerdict::Protected: return "a protected folder or above one";
    case LeftoverFolderVerdict::Missing: return "not an existing folder";
    case LeftoverFolderVerdict::SymbolicLink: return "a symbolic link";
  }
  // This is reached only for a value outside the enumerators listed above.
  return "?";
}
