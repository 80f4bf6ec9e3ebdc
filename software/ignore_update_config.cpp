/*
 * Keeps the ignore list in memory behind one mutex and moves it to and from a JSON file. Load
 * classifies the file with StateOf and appends, through AddEntry, each entry that names a program
 * and ignores something. A file that exists but fails to load sets fileUnreadable_, which Save
 * checks before writing and which only a later successful Load clears. Save writes the text ToJson
 * builds. SetIgnore and RemoveIgnore edit the list by softid, and IsIgnored answers the update
 * count's question against it.
 */
#include "software/ignore_update_config.h"

#include <algorithm>
#include <utility>

#include "foundation/config/product_settings.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "software/soft_list_json.h"

namespace {

constexpr wchar_t kIgnoreListFile[] = L"data\\zedarov\\userignorelist.dat";

enum class FileState { Missing, Empty, Present };

// Missing when no file info can be read, and Empty only for a regular file of size zero. Anything
// else, a non-regular entry included, counts as Present and must load.
FileState StateOf(const std::wstring& path) {
  platform::fs::FileInfo info;
  if (!platform::fs::GetFileInfo(path, info)) return FileState::Missing;
  return info.isRegularFile && info.size == 0 ? FileState::Empty : FileState::Present;
}

}  // namespace

CIgnoreUpdateConfig& CIgnoreUpdateConfig::GetInstance() {
  static CIgnoreUpdateConfig instance;
  return instance;
}

// The folder text and the relative name are joined with no separator added.
void CIgnoreUpdateConfig::InitPath() { SetPath(foundation::GetProgramFolder() + kIgnoreListFile); }

void CIgnoreUpdateConfig::SetPath(std::wstring path) {
  std::lock_guard guard(lock_);
  path_ = std::move(path);
}

std::wstring CIgnoreUpdateConfig::Path() const {
  std::lock_guard guard(lock_);
  return path_;
}

bool CIgnoreUpdateConfig::Load() {
  const std::wstring path = Path();
  VqJsonEx::Document document;
  switch (StateOf(path)) {
    case FileState::Missing:
    // These cases go on with an unloaded document; the tests expect it to yield no entries and
    // Load to return true.
    case FileState::Empty:
      break;
    case FileState::Present:
      if (!document.LoadFile(path)) {
        std::lock_guard guard(lock_);
        fileUnreadable_ = true;
        return false;
      }
      break;
  }
  const VqJsonEx::Handle list = document.Find(L"softList");
  const std::int32_t count = list.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const VqJsonEx::Handle item = software::ListItemAt(list, i);
    const std::wstring softid = software::MemberText(item, L"softid");
    // Entries with no softid text, and then those that ignore neither a version nor all versions,
    // are passed over, the same pair SetIgnore refuses. Duplicate softids are kept, since AddEntry
    // does not merge.
    if (softid.empty()) continue;
    const std::wstring version = software::MemberText(item, L"version");
    const std::int32_t allver = software::MemberInt32(item, L"allver");
    if (!version.empty() || allver != 0) AddEntry(softid, version, allver);
  }
  std::lock_guard guard(lock_);
  fileUnreadable_ = false;
  return true;
}

bool CIgnoreUpdateConfig::Save() {
  std::wstring text;
  ToJson(text);
  std::wstring path;
  {
    std::lock_guard guard(lock_);
    // The path is copied under the lock so SaveFile runs without it.
    if (path_.empty() || fileUnreadable_) return false;
    path = path_;
  }
  VqJsonEx::Document document;
  document.Parse(text);
  // An empty list has no document: SaveFile then leaves the empty file that stands for it.
  return document.SaveFile(path) || text.empty();
}

bool CIgnoreUpdateConfig::SetIgnore(const std::wstring& softid, const std::wstring& version, std::int32_t allver) {
  if (softid.empty() || (version.empty() && allver == 0)) return false;
  std::lock_guard guard(lock_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const IgnoreUpdateEntry& entry) { return entry.softid == softid; });
  if (found == entries_.end()) {
    entries_.push_back({softid, version, allver});
    return true;
  }
  // An existing entry's allver always takes the new value, while its version text changes only on
  // a difference beyond case: a stored "2.0-Beta" stays when "2.0-BETA" comes in.
  found->allver = allver;
  if (!platform::text::EqualsNoCase(found->version, version)) found->version = version;
  return true;
}

void CIgnoreUpdateConfig::RemoveIgnore(const std::wstring& softid) {
  std::lock_guard guard(lock_);
  if (softid.empty()) return;
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const IgnoreUpdateEntry& entry) { return entry.softid == softid; });
  if (found != entries_.end()) entries_.erase(found);
}

void CIgnoreUpdateConfig::ToJson(std::wstring& out) const {
  std::lock_guard guard(lock_);
  VqJsonEx::Document document;
  // Each index i creates element i of softList. With no entries nothing is created and ToString
  // gives empty text, which Save turns into an empty file.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    VqJsonEx::Handle item = document.Member(L"softList").Element(static_cast<std::int32_t>(i));
    item.Member(L"softid").SetString(entries_[i].softid);
    item.Member(L"version").SetString(entries_[i].version);
    item.Member(L"allver").SetInt(entries_[i].allver);
  }
  out = document.ToString();
}

void CIgnoreUpdateConfig::AddEntry(const std::wstring& softid, const std::wstring& version, std::int32_t allver) {
  std::lock_guard guard(lock_);
  entries_.push_back({softid, version, allver});
}

bool CIgnoreUpdateConfig::IsIgnored(std::int32_t softid, std::wstring_view catalogueVersion) const {
  // The numeric id is written in decimal, so 123 matches an entry "123" but not "0123"; only
  // allver exactly 1 ignores every version.
  const std::wstring decimal = std::to_wstring(softid);
  std::lock_guard guard(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const IgnoreUpdateEntry& entry) {
    return platform::text::EqualsNoCase(entry.softid, decimal) &&
           (entry.allver == 1 || platform::text::EqualsNoCase(entry.version, catalogueVersion));
  });
}

std::vector<IgnoreUpdateEntry> CIgnoreUpdateConfig::Entries() const {
  std::lock_guard guard(lock_);
  return entries_;
}
