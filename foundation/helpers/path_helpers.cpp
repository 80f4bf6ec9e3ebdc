/*
 * Splits Windows-form path text, finds the program's and system folders, makes folder trees, and
 * reads file versions and the update list through the platform layer. The text functions only scan
 * for separators and never touch the disk. GetExeFolder and GetExeDir both start from
 * GetModuleFilePath; they differ in the trailing '\' and in the drive-root case that
 * RemoveFileSpec handles. CreateDirectoryRecursive walks upward with RemoveLastPathComponent, so
 * it splits only at '\'.
 */
#include "foundation/helpers/path_helpers.h"

#include <algorithm>

#include "foundation/vqjson/document.h"
#include "platform/fs/fs.h"
#include "platform/fs/pe_version.h"

namespace {

// PathRemoveFileSpec: drops the last name and its '\', but a name right after a drive root or a leading '\'
// keeps that '\'.
std::wstring RemoveFileSpec(const std::wstring& path) {
  // Only '\' counts here: "C:/a/b" has none and, with ':' second, becomes "C:".
  size_t lastSeparator = path.rfind(L'\\');
  if (lastSeparator == std::wstring::npos) {
    bool driveOnly = path.size() >= 2 && path[1] == L':';
    return driveOnly ? path.substr(0, 2) : std::wstring();
  }
  // Examples: "C:\a.exe" keeps "C:\", "\a" keeps "\", and "C:\x\a.exe" gives "C:\x".
  bool isRoot = lastSeparator == 0 || (lastSeparator == 2 && path[1] == L':');
  return path.substr(0, isRoot ? lastSeparator + 1 : lastSeparator);
}

}  // namespace

std::wstring GetFileNameFromPath(const std::wstring& path) {
  std::wstring normalized = path;
  std::replace(normalized.begin(), normalized.end(), L'/', L'\\');
  size_t lastSeparator = normalized.rfind(L'\\');
  return lastSeparator == std::wstring::npos ? normalized : normalized.substr(lastSeparator + 1);
}

std::wstring GetDirectoryFromPath(const std::wstring& path) {
  size_t lastSeparator = path.rfind(L'\\');
  // '/' is looked for only when the text has no '\' at all, so "C:\a/b.exe" gives "C:\".
  if (lastSeparator == std::wstring::npos) lastSeparator = path.rfind(L'/');
  return lastSeparator == std::wstring::npos ? std::wstring() : path.substr(0, lastSeparator + 1);
}

std::wstring GetFileExtension(const std::wstring& path) {
  std::wstring name = GetFileNameFromPath(path);
  size_t lastDot = name.rfind(L'.');
  return lastDot == std::wstring::npos ? name : name.substr(lastDot + 1);
}

void RemoveLastPathComponent(std::wstring& path) {
  size_t lastSeparator = path.rfind(L'\\');
  path.resize(lastSeparator == std::wstring::npos ? 0 : lastSeparator);
}

void AppendTrailingBackslash(std::wstring& path) {
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += L'\\';
}

bool CreateDirectoryRecursive(const std::wstring& folder) {
  // Any existing name, file or folder, counts as done, so a plain file at that name also gives
  // true.
  if (platform::fs::GetFileAttributes(folder) != platform::fs::INVALID_FILE_ATTRIBUTES) return true;
  // ERROR_ALREADY_EXISTS counts as success, which covers a folder made between the check above and
  // this call.
  if (platform::fs::CreateDirectory(folder) || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
    return true;
  }
  std::wstring parent = folder;
  RemoveLastPathComponent(parent);
  // A name with no '\' left has no parent to make, so the walk stops with false; each missing
  // folder adds one level of recursion.
  if (parent.empty() || !CreateDirectoryRecursive(parent)) return false;
  // Retried only once the whole parent chain exists; it still fails when the parent is a file.
  return platform::fs::CreateDirectory(folder) || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
}

std::wstring GetModuleFilePath() { return platform::fs::GetModuleFileName(); }

std::wstring GetExeFolder() { return GetDirectoryFromPath(GetModuleFilePath()); }

std::wstring GetExeDir() { return RemoveFileSpec(GetModuleFilePath()); }

std::wstring GetSystemDirectoryPath() {
  std::wstring path = platform::fs::GetSystemDirectory();
  AppendTrailingBackslash(path);
  return path;
}

bool GetFileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
  return platform::fs::GetFileVersion(path, versionMs, versionLs);
}

bool LoadUpdateListText(std::wstring& text) {
  std::wstring path = GetExeDir() + L"\\data\\zedarov\\updatelist.dat";
  // Checked before a document is built; text is written only on full success, so every false
  // leaves it as it was.
  if (!platform::fs::PathFileExists(path)) return false;
  VqJsonEx::Document document;
  if (!document.LoadFile(path)) return false;
  text = document.ToString();
  return true;
}
