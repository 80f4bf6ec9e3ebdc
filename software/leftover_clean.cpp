#include "software/leftover_clean.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/fs/folder_handle.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"

namespace fs = platform::fs;

namespace {

std::function<void(const std::wstring&)>& DeleteHook() {
  static std::function<void(const std::wstring&)> hook;
  return hook;
}

void BeforeDelete(const std::wstring& path) {
  if (DeleteHook()) DeleteHook()(path);
}

std::wstring WithBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool SpelledInAnsi(const std::wstring& path) {
  return platform::text::AnsiToWide(platform::text::WideToAnsi(path)) == path;
}

// The parts of `path` below the rule folder, as the scan wrote both; empty when it does not lie below it.
std::vector<std::wstring> PartsBelow(const std::wstring& ruleFolder, const std::wstring& path) {
  const std::wstring root = WithBackslashes(ruleFolder);
  const std::wstring full = WithBackslashes(path);
  if (full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 || full[root.size()] != L'\\') {
    return {};
  }
  std::vector<std::wstring> parts;
  std::size_t start = root.size() + 1;
  while (start <= full.size()) {
    const std::size_t end = std::min(full.find(L'\\', start), full.size());
    std::wstring part = full.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return {};
    parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// From the held rule folder down to the file's own folder, one held folder at a time: a folder that is a link by
// now ends it. The file is deleted by its name in the folder held last, so a folder swapped for a link after it was
// opened is never followed.
bool DeleteCollectedFile(const fs::FolderHandle& ruleFolder, const std::wstring& ruleFolderText,
                         const std::wstring& path) {
  const std::vector<std::wstring> parts = PartsBelow(ruleFolderText, path);
  if (parts.empty() || !SpelledInAnsi(path)) return false;
  fs::FolderHandle below;
  const fs::FolderHandle* folder = &ruleFolder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    below = folder->OpenFolder(parts[i]);
    if (!below) return false;
    folder = &below;
  }
  const std::wstring& name = parts.back();
  fs::FileInfo info;
  if (!folder->GetInfo(name, info) || !info.isRegularFile) return false;
  const bool readOnly = (info.attributes & fs::FILE_ATTRIBUTE_READONLY) != 0;
  BeforeDelete(path);
  if (readOnly && !folder->SetAttributes(name, fs::FILE_ATTRIBUTE_NORMAL)) return false;
  if (folder->DeleteFile(name)) return true;
  if (readOnly) folder->SetAttributes(name, fs::FILE_ATTRIBUTE_READONLY);
  return false;
}

// Removes the folder `name` of `parent` when it holds nothing but (recursively) empty real folders. Links and
// files keep it.
bool RemoveIfHollow(const fs::FolderHandle& parent, const std::wstring& name, const std::wstring& path) {
  const fs::FolderHandle folder = parent.OpenFolder(name);
  std::vector<fs::DirEntry> entries;
  if (!folder || !folder.List(entries)) return false;
  bool hollow = true;
  for (const fs::DirEntry& entry : entries) {
    const bool realFolder = entry.info.isDirectory && !entry.info.isSymbolicLink;
    if (!realFolder || !RemoveIfHollow(folder, entry.name, path + L'\\' + entry.name)) hollow = false;
  }
  if (!hollow) return false;
  BeforeDelete(path);
  return parent.RemoveFolder(name);
}

bool RemoveRuleFolder(const std::wstring& ruleFolder) {
  const std::wstring folder = WithBackslashes(ruleFolder);
  const auto cut = folder.rfind(L'\\');
  if (cut == std::wstring::npos || cut + 1 >= folder.size() || !SpelledInAnsi(folder)) return false;
  const fs::FolderHandle parent = fs::FolderHandle::Open(folder.substr(0, cut + 1));
  return parent && RemoveIfHollow(parent, folder.substr(cut + 1), folder);
}

// Whether anything stands at a path of a group, looked at from the group's folder down without following a link.
bool SomethingStandsAt(const std::wstring& groupFolder, const std::wstring& path) {
  fs::FileInfo info;
  std::wstring at = WithBackslashes(groupFolder);
  const std::vector<std::wstring> parts = PartsBelow(groupFolder, path);
  if (parts.empty() && at != WithBackslashes(path)) return fs::GetFileInfo(path, info);
  if (!fs::GetFileInfo(at, info)) return false;
  for (const std::wstring& part : parts) {
    // A link, or a file where a folder was: something other than what was shown stands in the way.
    if (info.isSymbolicLink || !info.isDirectory) return true;
    at += L'\\' + part;
    if (!fs::GetFileInfo(at, info)) return false;
  }
  return true;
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
  // Opened once, from the drive down without a link: every file of the group is reached through it.
  const fs::FolderHandle ruleFolder = fresh ? fs::FolderHandle::Open(captured.folder) : fs::FolderHandle();
  for (const std::wstring& path : captured.paths) {
    bool deleted = false;
    if (stillCollected.count(path) != 0 && ruleFolder) {
      if (path == captured.folder) {
        deleted = RemoveRuleFolder(path);
        if (deleted) ++result.foldersDeleted;
      } else {
        deleted = DeleteCollectedFile(ruleFolder, captured.folder, path);
        if (deleted) ++result.filesDeleted;
      }
    }
    if (!deleted) ++result.kept;
  }
}

}  // namespace

void SetLeftoverDeleteHookForTesting(std::function<void(const std::wstring& path)> hook) {
  DeleteHook() = std::move(hook);
}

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
  result.remaining = RemainingLeftovers(captured);
  return result;
}

std::vector<ResidualPathGroup> RemainingLeftovers(const std::vector<ResidualPathGroup>& shown) {
  std::vector<ResidualPathGroup> remaining;
  for (const ResidualPathGroup& group : shown) {
    ResidualPathGroup left{group.folder, group.wildcard, {}, 0};
    for (const std::wstring& path : group.paths) {
      if (!SomethingStandsAt(group.folder, path)) continue;
      left.paths.push_back(path);
      left.size += static_cast<std::uint64_t>(std::max<std::int64_t>(fs::GetFileSize(path), 0));
    }
    if (!left.paths.empty()) remaining.push_back(std::move(left));
  }
  return remaining;
}
