// The main file of each installed program, and the two queries the windows and the page make.
#include <optional>
#include <string>
#include <vector>

#include "foundation/vqjson/vqjson.h"
#include "platform/fs/fs.h"
#include "platform/trace/trace.h"
#include "service/webapi/web_api.h"
#include "software/install_zedarov.h"
#include "software/main_file_search.h"
#include "software/soft_list_json.h"
#include "software/uninstall_key_scan.h"

namespace {

using software::MemberInt32;
using software::MemberText;
using software::PathExists;
using VqJsonEx::Handle;

// The common start menu is required, since LocateMainFiles stops without it; the user start menu
// and desktop are searched only when their folders are known.
struct ShortcutFolders {
  std::wstring commonStartMenu;
  std::optional<std::wstring> userStartMenu;
  std::optional<std::wstring> desktop;
};

// The main file from the entry's own texts: the icon path when it names the main file, else the install folder.
std::wstring DirectCandidate(const std::wstring& mainFilename, const std::wstring& displayIcon,
                             const std::wstring& installLocation) {
  // A match at position 0 is not taken, so the icon must carry text before the name. Example: icon
  // "C:\App\app.exe,0" with "app.exe" found at 7 gives "C:\App\app.exe", cut at the first comma;
  // without a comma the whole icon text is kept.
  const std::size_t inIcon = displayIcon.find(mainFilename);
  if (inIcon != std::wstring::npos && inIcon != 0) return displayIcon.substr(0, displayIcon.find(L','));
  if (installLocation.empty()) return std::wstring();
  std::wstring candidate = installLocation + L"\\" + mainFilename;
  // The recursive search runs only when the plain join is missing and the install folder is a
  // directory; a failed search leaves an empty candidate. Nothing is checked here: LocateEntry
  // writes the candidate only when PathExists accepts it.
  if (!PathExists(candidate) && platform::fs::IsDirectory(installLocation)) {
    std::wstring found;
    candidate = software::FindFileRecursive(installLocation, mainFilename, found) ? found : std::wstring();
  }
  return candidate;
}

// Tries the shortcut names in the folders in turn until one gives a target; `tried` is the last name tried.
std::wstring ShortcutCandidate(const ShortcutFolders& folders, const std::wstring& name,
                               const std::wstring& displayName, std::wstring& tried) {
  std::vector<std::wstring> order = {folders.commonStartMenu};
  if (folders.userStartMenu) order.push_back(*folders.userStartMenu);
  if (folders.desktop) order.push_back(*folders.desktop);
  std::wstring candidate;
  for (const std::wstring& folder : order) {
    for (const std::wstring* shortcut : {&name, &displayName}) {
      // The check comes before each attempt, so a hit is returned at the next turn, or at the end
      // when no folder follows; tried then still names the shortcut that hit. Example: "Foo.lnk"
      // fails in the common start menu, "Foo Suite.lnk" hits, and the user start menu's first turn
      // returns it.
      if (!candidate.empty()) return candidate;
      tried = *shortcut + L".lnk";
      software::FindShortcutInFolder(folder, tried, candidate);
    }
  }
  return candidate;
}

// Fills "filePath" of one entry; false when it has to be reported as having no main file.
bool LocateEntry(const ShortcutFolders& folders, Handle entry) {
  const std::wstring mainFilename = MemberText(entry, L"mainFilename");
  // Without a main file name the entry goes straight to the shortcuts.
  if (!mainFilename.empty()) {
    const std::wstring direct =
        DirectCandidate(mainFilename, MemberText(entry, L"displayIcon"), MemberText(entry, L"installLocation"));
    if (PathExists(direct)) {
      entry.Member(L"filePath").SetString(direct);
      return true;
    }
  }
  std::wstring tried;
  const std::wstring candidate =
      ShortcutCandidate(folders, MemberText(entry, L"name"), MemberText(entry, L"displayName"), tried);
  platform::OutputDebugString(L"debug_menu_path " + tried + L" = " + candidate + L" \n");
  // Only when no shortcut gave any target is the entry reported.
  if (candidate.empty()) return false;
  if (PathExists(candidate)) entry.Member(L"filePath").SetString(candidate);
  // A shortcut whose target is gone says the program was there: not a catalogue error.
  return true;
}

}  // namespace

void CInstallZedaRov::LocateMainFiles(std::wstring& listText) {
  if (listText.empty()) return;
  VqJsonEx::Document list;
  if (!list.Parse(listText)) return;
  const std::optional<std::wstring> commonStartMenu = software::CommonStartMenuFolder();
  if (!commonStartMenu) return;
  const ShortcutFolders folders{*commonStartMenu, software::UserStartMenuFolder(), software::DesktopFolder()};

  // The report is its own document; each unlocated entry adds one element with its softId and a
  // fixed message.
  VqJsonEx::Document report;
  std::int32_t reported = 0;
  const Handle entries = list.Find(L"softList");
  const std::int32_t count = entries.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const Handle entry = software::ListItemAt(entries, i);
    if (LocateEntry(folders, entry)) continue;
    Handle item = report.Member(L"report").Element(reported++);
    item.Member(L"softId").SetInt(MemberInt32(entry, L"softid"));
    item.Member(L"msg").SetString(L"no main file");
  }
  std::wstring ignored;
  // The report is posted even when no entry was added, and the reply is dropped.
  service::CWebApi::PostJson(service::CWebApi::ErrorReportAddress(), report.ToString(), ignored);
  // The list text is replaced only here, after every entry was visited; the early returns above
  // leave it as it was.
  listText = list.ToString();
}

bool CInstallZedaRov::GetFilePathBySoftId(std::int32_t softid, std::wstring& path) const {
  // Works on a copy so the list's lock is not held while parsing; the first entry whose softid
  // matches wins.
  const std::wstring text = CopyInstalledList();
  if (text.empty()) return false;
  VqJsonEx::Document list;
  if (!list.Parse(text)) return false;
  const Handle entries = list.Find(L"softList");
  const std::int32_t count = entries.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const Handle entry = software::ListItemAt(entries, i);
    if (MemberInt32(entry, L"softid") != softid) continue;
    path = MemberText(entry, L"filePath");
    return true;
  }
  return false;
}

bool CInstallZedaRov::CheckSoftInstalled(std::wstring& query) {
  if (query.empty()) return false;
  VqJsonEx::Document document;
  if (!document.Parse(query)) return false;
  const Handle items = document.Find(L"newData");
  const std::int32_t count = items.Count();
  // The registry walk runs once per query, with no stop event, before any item is looked at.
  const std::vector<InstalledRegEntry> installed = software::CollectInstalledEntries();
  for (std::int32_t i = 0; i < count; ++i) {
    Handle item = software::ListItemAt(items, i);
    const std::wstring name = MemberText(item, L"name");
    bool found = false;
    for (const InstalledRegEntry& entry : installed) {
      const std::wstring& shown = entry.displayName;
      // A case-sensitive prefix test in either direction: "Foo" matches a display name "Foo 2.0",
      // and so does a query for "Foo 2.0 Pro".
      if (name.starts_with(shown) || shown.starts_with(name)) {
        found = true;
        break;
      }
    }
    item.Member(L"installed").SetInt(found ? 1 : 0);
  }
  // The query is rewritten only on success; on false it is left as given.
  query = document.ToString();
  return true;
}
