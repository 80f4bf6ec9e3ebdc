#include "software/leftover_clean.h"

#include <set>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace fs = platform::fs;

namespace {

std::wstring WithBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool IsRealFolder(const std::wstring& path) {
  fs::FileInfo info;
  return fs::GetFileInfo(path, info) && info.isDirectory && !info.isSymbolicLink;
}

bool SpelledInAnsi(const std::wstring& path) {
  return platform::text::AnsiToWide(platform::text::WideToAnsi(path)) == path;
}

// Every folder from the rule folder down to the file's own folder is a real folder.
bool FoldersAboveAreReal(const std::wstring& ruleFolder, const std::wstring& file) {
  const std::wstring root = WithBackslashes(ruleFolder);
  const std::wstring path = WithBackslashes(file);
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != L'\\') {
    return false;
  }
  for (std::size_t cut = root.size(); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1)) {
    if (!IsRealFolder(path.substr(0, cut))) return false;
  }
  return true;
}

bool DeleteCollectedFile(const std::wstring& ruleFolder, const std::wstring& path) {
  if (!SpelledInAnsi(path) || !FoldersAboveAreReal(ruleFolder, path)) return false;
  fs::FileInfo info;
  if (!fs::GetFileInfo(path, info) || !info.isRegularFile || info.isSymbolicLink) return false;
  const bool readOnly = (info.attributes & fs::FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) fs::SetFileAttributes(path, fs::FILE_ATTRIBUTE_NORMAL);
  if (fs::DeleteFile(path)) return true;
  if (readOnly) fs::SetFileAttributes(path, fs::FILE_ATTRIBUTE_READONLY);
  return false;
}

// Removes the folder when it holds nothing but (recursively) empty real folders. Links and files keep it.
bool RemoveFolderIfHollow(const std::wstring& folder) {
  std::vector<fs::DirEntry> entries;
  if (!fs::ListDirectory(folder, entries)) return false;
  bool hollow = true;
  for (const fs::DirEntry& entry : entries) {
    const bool realFolder = entry.info.isDirectory && !entry.info.isSymbolicLink;
    if (!realFolder || !RemoveFolderIfHollow(folder + L'\\' + entry.name)) hollow = false;
  }
  return hollow && fs::RemoveDirectory(folder);
}

const LeftoverFinding* FindByName(const std::vector<LeftoverFinding>& findings, const std::wstring& name) {
  for (const LeftoverFinding& finding : findings) {
    if (finding.name == name) return &finding;
  }
  return nullptr;
}

const ResidualPathGroup* SameGroup(const LeftoverFinding& fresh, const ResidualPathGroup& captured) {
  for (const ResidualPathGroup& group : fresh.pathGroups) {
    if (group.folder == captured.folder && group.wildcard == captured.wildcard) return &group;
  }
  return nullptr;
}

void CleanGroup(const ResidualPathGroup& captured, const ResidualPathGroup* fresh, LeftoverCleanResult& result) {
  const std::set<std::wstring> stillCollected =
      fresh ? std::set<std::wstring>(fresh->paths.begin(), fresh->paths.end()) : std::set<std::wstring>{};
  for (const std::wstring& path : captured.paths) {
    if (stillCollected.count(path) == 0) {
      ++result.kept;
      continue;
    }
    if (path == captured.folder) {
      if (SpelledInAnsi(path) && IsRealFolder(path) && RemoveFolderIfHollow(WithBackslashes(path))) {
        ++result.foldersDeleted;
      } else {
        ++result.kept;
      }
    } else if (DeleteCollectedFile(captured.folder, path)) {
      ++result.filesDeleted;
    } else {
      ++result.kept;
    }
  }
}

}  // namespace

LeftoverCleanResult CleanLeftovers(const std::wstring& displayName, const std::vector<ResidualPathGroup>& captured,
                                   const LeftoverScanOptions& options) {
  LeftoverCleanResult result;
  const LeftoverLibrary library =
      LoadLeftoverLibrary(options.libraryPath.empty() ? LeftoverLibraryPath() : options.libraryPath);
  const std::vector<LeftoverFinding> findings = FindLeftovers(library, OsRuleWord());
  const LeftoverFinding* fresh = FindByName(findings, displayName);
  result.rechecked = fresh != nullptr;
  if (!fresh) {
    platform::OutputDebugString(L"leftovers: \"" + displayName + L"\" no longer has leftovers by its rule: nothing deleted");
  }
  for (const ResidualPathGroup& group : captured) {
    CleanGroup(group, fresh ? SameGroup(*fresh, group) : nullptr, result);
  }
  return result;
}
