/*
 * Locates the settings INI beside the program and keeps its path in one process-wide record
 * guarded by two mutexes. GetFilePath builds the path under buildLock on the first call only and
 * creates the file and its folders through InitFile. Every reader then copies the path under lock.
 * The read and write helpers pass that path to the platform INI functions and treat an empty path
 * as "no settings file".
 */
#include "foundation/settings/setting_data.h"

#include <cwchar>
#include <mutex>

#include "foundation/helpers/path_helpers.h"
#include "platform/fs/fs.h"
#include "platform/ini/profile.h"

namespace {

constexpr std::uint32_t kPathBufferSize = 260;

std::int32_t HresultFromWin32(std::uint32_t error) {
  // Packs a Win32 error into an HRESULT with facility 7. For example, ERROR_FILE_EXISTS (0x50)
  // becomes 0x80070050, and 0 stays 0.
  return error == 0 ? 0 : static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu));
}

struct SettingsPath {
  std::mutex buildLock;  // held while the first caller builds the path; later callers wait for it
  // Guards only `path`; when both mutexes are taken, buildLock is always taken first, as in
  // GetFilePath's nested InitFile call and in ResetForTesting.
  std::mutex lock;
  bool found = false;
  std::wstring path;
};

SettingsPath& Settings() {
  static SettingsPath settings;
  return settings;
}

}  // namespace

std::int32_t CreateEmptyFileWithFolders(const std::wstring& path) {
  size_t lastSeparator = path.rfind(L'\\');
  if (lastSeparator == std::wstring::npos) return HresultFromWin32(platform::ERROR_INVALID_PARAMETER);
  // The folder result comes back as a Win32 code, and "already exists" counts as success so that
  // existing folders are accepted.
  std::uint32_t folderResult = platform::fs::SHCreateDirectoryEx(path.substr(0, lastSeparator));
  if (folderResult != platform::ERROR_SUCCESS && folderResult != platform::ERROR_FILE_EXISTS &&
      folderResult != platform::ERROR_ALREADY_EXISTS) {
    return HresultFromWin32(folderResult);
  }
  platform::fs::File file =
      platform::fs::File::Open(path, platform::fs::Access::ReadWrite, platform::fs::Disposition::CreateNew);
  if (!file) return HresultFromWin32(platform::GetLastError());
  return 0;
}

std::wstring CSettingData::GetFilePath() {
  SettingsPath& settings = Settings();
  {
    std::lock_guard<std::mutex> building(settings.buildLock);
    if (!settings.found) {
      // `found` is set before InitFile runs, so a failed creation is never retried and the path
      // stays empty until ResetForTesting.
      settings.found = true;
      InitFile(GetExeFolder() + L"data\\settingdata.ini");
    }
  }
  std::lock_guard<std::mutex> guard(settings.lock);
  return settings.path;
}

bool CSettingData::InitFile(const std::wstring& path) {
  if (!platform::fs::PathFileExists(path) && CreateEmptyFileWithFolders(path) != 0) return false;
  SettingsPath& settings = Settings();
  std::lock_guard<std::mutex> guard(settings.lock);
  settings.path = path;
  return true;
}

bool CSettingData::WriteDword(const std::wstring& key, std::uint32_t value) {
  std::wstring file = GetFilePath();
  if (file.empty()) return false;
  wchar_t text[16];
  // Sixteen characters are enough: the largest value, 4294967295, has ten digits.
  std::swprintf(text, 16, L"%lu", static_cast<unsigned long>(value));
  return platform::ini::WritePrivateProfileString(kSettingSection, key, text, file);
}

bool CSettingData::ReadDownloadPath(std::wstring& path) {
  std::wstring file = GetFilePath();
  // With no settings file, the caller's text is left as the default and the result is still true.
  if (file.empty()) return true;
  path = platform::ini::GetPrivateProfileString(kSettingSection, kSettingDownloadPath, path, kPathBufferSize, file);
  return true;
}

void CSettingData::ResetForTesting() {
  SettingsPath& settings = Settings();
  std::lock_guard<std::mutex> building(settings.buildLock);
  std::lock_guard<std::mutex> guard(settings.lock);
  settings.found = false;
  settings.path.clear();
}
