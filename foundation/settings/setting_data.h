#pragma once
// The user's settings: "data\settingdata.ini" beside the program, section "zedarov". The file's path is found
// once per process; every read and write goes through the INI functions, which serialise access to the file.
// When the file cannot be created the path stays empty: reads then give their defaults and writes fail
// without touching any file.

#include <cstdint>
#include <string>

inline constexpr wchar_t kSettingSection[] = L"zedarov";
inline constexpr wchar_t kSettingDownloadPath[] = L"zedarov_download_path";
inline constexpr wchar_t kSettingNotifyNeedUpdate[] = L"zedarov_notify_needupdate";
inline constexpr wchar_t kSettingNotifyRightMenuInIcon[] = L"zedarov_notify_right_menu_in_icon";
inline constexpr wchar_t kSettingInsertControlPanel[] = L"zedarov_insert_control_panel";

class CSettingData {
 public:
  // "<program folder>data\settingdata.ini", created with its folder on first use; empty when that failed.
  static std::wstring GetFilePath();
  // Creates the file when it is missing, then keeps the path as the settings file's. False (nothing kept) when
  // the file cannot be created.
  static bool InitFile(const std::wstring& path);
  // The value written in decimal under the key; the INI write's result.
  static bool WriteDword(const std::wstring& key, std::uint32_t value);
  // The stored download folder, or the incoming text when none is stored (at most 259 characters). Always true.
  static bool ReadDownloadPath(std::wstring& path);

  // Tests: forget the path so the next GetFilePath finds it again.
  static void ResetForTesting();
};

// SHCreateDirectoryEx for the folder part (text before the last '\'), then a new empty file. 0 on success (an
// existing folder is fine), else the Win32 error as an HRESULT; a path without '\' is E_INVALIDARG.
std::int32_t CreateEmptyFileWithFolders(const std::wstring& path);
