/*
 * Finds files left behind by uninstalled programs, driven by a rule library, and turns them into
 * uninstall-list entries. ScanResiduals loads the library, and FindLeftovers goes through its
 * groups' programs. ProgramInstallState skips any program whose registry checks hold or cannot be
 * used, and ScanResidualPaths runs each applicable OS rule's folder rules through CollectDirRule.
 * Each folder is judged by the folder guard, which hands back an open handle; DirRuleWalk lists
 * through handles from that one, collecting matching regular files and their summed size into one
 * ResidualPathGroup. OsRuleWord caches the version code in a function-level static.
 */
#include "software/leftover_scan.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>
#include <set>

#include "foundation/helpers/os_version.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/text_helpers.h"
#include "platform/fs/folder_handle.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/windows_environment.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"
#include "software/leftover_folder_guard.h"
#include "software/vq_dat_lib_content.h"

namespace reg = platform::registry;

namespace {

void Trace(const std::wstring& text) { platform::OutputDebugString(L"leftovers: " + text); }

// Splits "HKEY_LOCAL_MACHINE\sub\key" into its root and subkey; false for any other root or no subkey.
bool SplitKeyPath(const std::wstring& keypath, reg::HKEY& root, std::wstring& subKey) {
  const auto slash = keypath.find(L'\\');
  if (slash == std::wstring::npos) return false;
  const std::wstring_view rootName(keypath.data(), slash);
  // Only the two full root names count, in any case; an abbreviation such as "HKLM" fails, which
  // makes a check that uses it unusable in ProgramInstallState.
  if (platform::text::EqualsNoCase(rootName, L"HKEY_LOCAL_MACHINE")) {
    root = reg::HKEY_LOCAL_MACHINE;
  } else if (platform::text::EqualsNoCase(rootName, L"HKEY_CURRENT_USER")) {
    root = reg::HKEY_CURRENT_USER;
  } else {
    return false;
  }
  // A key path ending right after the slash, as in "HKEY_CURRENT_USER\", leaves an empty subkey
  // and fails; with no slash at all it fails earlier, as the bare "HKEY_CURRENT_USER" row in the
  // tests does.
  subKey = keypath.substr(slash + 1);
  return !subKey.empty();
}

// Reads the value in two calls: the first, with no buffer, gives its type and byte size, and the
// second fills a buffer of that size. Only the two string types count, so a DWORD value fails even
// when present.
bool ValueIsNonEmptyString(reg::HKEY key, const std::wstring& valname) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (reg::RegQueryValueExW(key, valname, &type, nullptr, &size) != reg::ERROR_SUCCESS) return false;
  if (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ) return false;
  std::string bytes(size, '\0');
  if (reg::RegQueryValueExW(key, valname, &type, reinterpret_cast<std::uint8_t*>(bytes.data()), &size) !=
      reg::ERROR_SUCCESS) {
    return false;
  }
  // The second call reports the bytes it actually wrote, so the buffer is cut to that before
  // conversion; an empty string value ends up false here, as the "Empty" row in the tests expects.
  bytes.resize(size);
  return !reg::RegStringFromBytes(bytes).empty();
}

// ASCII letters are shifted by hand ('a' 0x61 minus 32 is 'A' 0x41) and other ASCII passes
// unchanged; only characters from 0x80 up go to the platform's upper-case table.
wchar_t UpperForOrder(wchar_t c) {
  if (c < 0x80) return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
  return platform::text::ToUpperChar(c);
}

// NTFS lists a folder by the upper-cased names; names are mostly ASCII, which needs no table.
bool NtfsLess(const platform::fs::DirEntry& a, const platform::fs::DirEntry& b) {
  // Compares upper-cased characters up to the shorter length, then puts the shorter name first.
  // "a_" and "ab" become "A_" and "AB", and 'B' (0x42) below '_' (0x5F) puts "ab" first; "app"
  // sorts before "apple".
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const wchar_t x = UpperForOrder(a.name[i]);
    const wchar_t y = UpperForOrder(b.name[i]);
    if (x != y) return x < y;
  }
  return a.name.size() < b.name.size();
}

// The order matters because a depth limit ends the walk at the first entry found too deep, so
// which files came before that entry decides what is collected.
void SortAsNtfs(std::vector<platform::fs::DirEntry>& entries) { std::sort(entries.begin(), entries.end(), NtfsLess); }

// Walks one dir rule's folder into one ResidualPathGroup held by reference, so the group must
// outlive the walk. stopped_ carries a depth stop out of the recursion, ending the loops above it
// too.
class DirRuleWalk {
 public:
  // Recursion is on only for the value 1; depthLimit_ stays 0, meaning no limit, when recursion is
  // off or the rule's depth is 0 or less.
  DirRuleWalk(const ResidualDirRule& rule, ResidualPathGroup& group)
      : group_(group),
        patterns_(SplitPatterns(rule.wildcard)),
        recursive_(rule.recursion == 1),
        depthLimit_(rule.recursion == 1 ? rule.depth : 0) {}

  // Folder by folder through open folders, from the one the guard judged, so the walk never leaves that tree, even
  // when a folder is swapped for a link meanwhile.
  void Run(const platform::fs::FolderHandle& root, const std::wstring& folder) { Walk(root, folder, 1); }

 private:
  // Patterns are kept as UTF-8 because WildcardMatch compares bytes; entry names are converted the
  // same way before matching.
  static std::vector<std::string> SplitPatterns(const std::wstring& wildcard) {
    return SplitBySemicolon(platform::text::WideToUtf8(wildcard));
  }

  bool Matches(std::string_view name) const {
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&name](const std::string& pattern) { return WildcardMatch(name, pattern); });
  }

  // level counts folders from the rule folder, which is level 1, and each entry listed in a folder
  // is checked against the limit with that folder's level. With depth 2, the rule folder and its
  // direct subfolders are read, and the first entry of a third-level folder stops everything.
  void Walk(const platform::fs::FolderHandle& handle, const std::wstring& folder, int level) {
    std::vector<platform::fs::DirEntry> entries;
    // Only names that match are worth a status read (for their size); the listing tells every entry's type.
    const auto wantsStatus = [this](std::string_view name) { return Matches(name); };
    if (!handle.List(entries, wantsStatus)) return;  // denied or gone: passed over
    SortAsNtfs(entries);
    for (const platform::fs::DirEntry& entry : entries) {
      if (stopped_) return;
      // The check runs per entry, not per folder, so an empty folder past the limit never stops
      // the walk; only one with at least one entry does.
      if (depthLimit_ > 0 && level > depthLimit_) {
        stopped_ = true;  // the first entry below the limit ends the whole walk
        return;
      }
      // This test comes before the file and folder branches, so a link never reaches either of
      // them, even if it also reports as a file or a folder.
      if (entry.info.isSymbolicLink) continue;
      if (entry.info.isRegularFile) {
        // INVALID_FILE_ATTRIBUTES marks an entry that got no status read, such as one whose name
        // the predicate turned down; such a file is never collected, so no unread size is added.
        const bool statusRead = entry.info.attributes != platform::fs::INVALID_FILE_ATTRIBUTES;
        if (statusRead && Matches(platform::text::WideToUtf8(entry.name))) {
          Collect(folder + L'\\' + entry.name, entry.info.size);
        }
      } else if (entry.info.isDirectory && recursive_) {
        // Children are opened relative to the current handle rather than by the built path string;
        // a child that fails to open is skipped without a trace.
        const platform::fs::FolderHandle child = handle.OpenFolder(entry.name);
        if (child) Walk(child, folder + L'\\' + entry.name, level + 1);
      }
    }
  }

  // Collected paths use '/' throughout: "C:\App" joined with "a.log" is stored as "C:/App/a.log".
  // The group's size counts only these files.
  void Collect(std::wstring path, std::uint64_t size) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    group_.paths.push_back(std::move(path));
    group_.size += size;
  }

  ResidualPathGroup& group_;
  std::vector<std::string> patterns_;
  bool recursive_;
  int depthLimit_;
  // Set once by the depth check and never cleared; the check at the top of each loop then ends the
  // current folder and every caller's folder in turn.
  bool stopped_ = false;
};

// Expands the rule path, lets the guard judge and open it, walks it, then adds the folder itself
// when delFolder is set. A refused or missing folder returns false before group is touched; an
// accepted folder that yields no path also returns false, after group was reset. The caller keeps
// only true results.
bool CollectDirRule(const ResidualDirRule& rule, ResidualPathGroup& group) {
  const std::wstring folder = ExpandEnvVars(rule.path);
  platform::fs::FolderHandle opened;
  const LeftoverFolderVerdict verdict = JudgeLeftoverFolder(folder, &opened);
  if (verdict != LeftoverFolderVerdict::Accepted) {
    // Missing folders are passed over without a trace; every other refusal is traced with the
    // verdict's name.
    if (verdict != LeftoverFolderVerdict::Missing) {
      Trace(L"rule folder \"" + rule.path + L"\" passed over: " +
            platform::text::Utf8ToWide(LeftoverFolderVerdictName(verdict)));
    }
    return false;
  }
  // The group keeps the expanded folder as given, trailing separator and backslashes included,
  // along with the raw wildcard text.
  group = ResidualPathGroup{folder, rule.wildcard, {}, 0};
  // Trailing separators are dropped before walking so joined paths get a single separator, but
  // never below three characters, so "C:\" stays a drive root. "C:/App/" becomes "C:/App", and its
  // files come out as "C:/App/a.log".
  std::wstring walkRoot = folder;
  while (walkRoot.size() > 3 && (walkRoot.back() == L'\\' || walkRoot.back() == L'/')) walkRoot.pop_back();
  DirRuleWalk(rule, group).Run(opened, walkRoot);
  // The folder goes in last, in its expanded form with backslashes and not converted like the
  // files, e.g. "C:\App"; it adds nothing to the size.
  if (rule.delFolder != 0) group.paths.push_back(folder);
  return !group.paths.empty();
}

// The folder must end with a separator, as LeftoverIconFolder's does; id 9001 gives
// "<folder>9001.png".
std::wstring IconFileOf(const std::wstring& iconFolder, int softId) {
  return iconFolder + std::to_wstring(softId) + L".png";
}

}  // namespace

// Maps the code GetOsVersionCode returns to the word rule files use, 6 for "xp" up to 13 for
// "win11". Any other code, 9 included, yields an empty word.
std::wstring OsRuleWordForCode(int versionCode) {
  switch (versionCode) {
    case 6: return L"xp";
    case 7: return L"vista";
    case 8: return L"win7";
    case 10: return L"win8";
    case 11: return L"win8.1";
    case 12: return L"win10";
    case 13: return L"win11";
    default: return L"";
  }
}

// The first call stores what GetOsVersionCode returns and later calls reuse it; a stored 0 makes
// the next call ask again. Two first calls at once may both ask and both store.
std::wstring OsRuleWord() {
  static std::atomic<int> code{0};
  int known = code.load();
  if (known == 0) {
    known = GetOsVersionCode();
    code.store(known);
  }
  return OsRuleWordForCode(known);
}

// Each listed word is compared exactly and case-sensitively. An empty osWord, which an unknown
// version gives, matches only a rule that lists no words or lists an empty word.
bool OsRuleApplies(const ResidualOsRule& rule, const std::wstring& word) {
  return rule.osWords.empty() || std::find(rule.osWords.begin(), rule.osWords.end(), word) != rule.osWords.end();
}

// Stops at the first view where the key opens and the value is a non-empty string; a key that
// fails to open in one view just moves on to the other.
bool RegistryValueExists(const std::wstring& keypath, const std::wstring& valname) {
  reg::HKEY root{};
  std::wstring subKey;
  if (!SplitKeyPath(keypath, root, subKey)) return false;
  for (const reg::REGSAM view : {reg::KEY_WOW64_32KEY, reg::KEY_WOW64_64KEY}) {
    reg::HKEY key{};
    if (reg::RegOpenKeyExW(root, subKey, 0, reg::KEY_READ | view, &key) != reg::ERROR_SUCCESS) continue;
    const bool found = ValueIsNonEmptyString(key, valname);
    // The key is closed before the result is acted on, whether or not the value was found.
    reg::RegCloseKey(key);
    if (found) return true;
  }
  return false;
}

// usable becomes true for any check whose key path splits into an accepted root and a subkey, even
// when that check then fails. Checks "HKLM\Software\Demo" and then
// "HKEY_CURRENT_USER\Software\Demo" with no value give NotInstalled; the first check alone gives
// NoUsableCheck, as does an empty check list.
InstallState ProgramInstallState(const ResidualRule& rule) {
  bool usable = false;
  for (const ResidualRegCheck& check : rule.installChecks) {
    reg::HKEY root{};
    std::wstring subKey;
    if (!SplitKeyPath(check.keypath, root, subKey)) continue;
    usable = true;
    if (RegistryValueExists(check.keypath, check.valname)) return InstallState::Installed;
  }
  return usable ? InstallState::NotInstalled : InstallState::NoUsableCheck;
}

// Uses only the leftmost "%name%" the regex finds: "%APPDATA%\%TEMP%" expands just the first. If
// that first variable is undefined, the text comes back whole, even when a later one is defined. A
// defined but empty variable is still substituted, turning "%EMPTYVAR%\App" into "\App".
std::wstring ExpandEnvVars(const std::wstring& text) {
  // Names with digits or other characters never match, so "%A1%" and "%PROGRAMFILES(X86)%" stay as
  // written; the pattern is compiled once and shared by all calls.
  static const std::wregex variable(L"%([a-zA-Z_]*)%", std::regex::ECMAScript);
  std::wsmatch match;
  if (!std::regex_search(text, match, variable)) return text;
  const auto value = platform::shellfolders::GetEnvironmentVariable(match[1].str());
  if (!value) return text;
  return match.prefix().str() + *value + match.suffix().str();
}

// Greedy matching with one backtrack point, the last '*': the same answers as the full table of prefixes, in
// linear time for the patterns rules use.
bool WildcardMatch(std::string_view path, std::string_view pattern) {
  // Only the part after the last '/' is matched; a backslash is an ordinary byte, so a path
  // written with backslashes is matched whole.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t n = 0, p = 0;
  // starP is the last '*' seen and starN the name position it was taken at; on a mismatch the star
  // absorbs one more byte and matching resumes just after it. For "abcbd" against "a*bd", 'a'
  // matches and '*' is recorded at position 1. Then 'b' matches but 'c' fails against 'd', so the
  // star takes 'b', then 'c', and "bd" matches the rest.
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Each piece is tried in turn and the first match ends the search; if there are no pieces, the
// result is false.
bool MatchesAnyWildcard(std::string_view path, const std::string& patterns) {
  for (const std::string& piece : SplitBySemicolon(patterns)) {
    if (WildcardMatch(path, piece)) return true;
  }
  return false;
}

// Clears groups first, so earlier content never survives. Groups come out in rule order (OS rule,
// then execute, then dir rule), one for each dir rule that collected something, and the total is
// the sum of their file sizes.
std::uint64_t ScanResidualPaths(const std::vector<ResidualOsRule>& osRules, std::vector<ResidualPathGroup>& groups,
                                const std::wstring& osWord) {
  groups.clear();
  std::uint64_t total = 0;
  for (const ResidualOsRule& osRule : osRules) {
    if (!OsRuleApplies(osRule, osWord)) continue;
    for (const ResidualExecute& execute : osRule.executes) {
      for (const ResidualDirRule& dirRule : execute.dirRules) {
        ResidualPathGroup group;
        if (!CollectDirRule(dirRule, group)) continue;
        total += group.size;
        groups.push_back(std::move(group));
      }
    }
  }
  return total;
}

// The same scan for the running system's version word.
std::uint64_t ScanResidualPaths(const std::vector<ResidualOsRule>& osRules, std::vector<ResidualPathGroup>& groups) {
  return ScanResidualPaths(osRules, groups, OsRuleWord());
}

// Reads the file through LoadDatLibFile and parses its text as XML, then reads the groups listed
// in kLeftoverGroupIds and all rules. Any failure returns an empty library, so the scan finds
// nothing rather than failing.
LeftoverLibrary LoadLeftoverLibrary(const std::wstring& path) {
  LeftoverLibrary library;
  TiXmlDocument document;
  {
    VqDatLibContent content;
    if (!LoadDatLibFile(path, content)) {
      // A missing file is silent; a file that exists but fails to load is traced as refused.
      if (platform::fs::PathFileExists(path)) Trace(L"rule library \"" + path + L"\" refused: its header does not fit");
      return library;
    }
    if (!ParseResidualLibrary(content.Text(), document)) {
      Trace(L"rule library \"" + path + L"\" does not parse: no rules taken");
      return library;
    }
  }
  std::vector<int> wanted(std::begin(kLeftoverGroupIds), std::end(kLeftoverGroupIds));
  ReadResidualGroups(document, library.groups, wanted);
  ReadResidualRules(document, library.rules);
  return library;
}

// Built from this module's own path with its last component removed, so the library is looked up
// beside the running module rather than in the working directory.
std::wstring LeftoverLibraryPath() {
  std::wstring path = GetModuleFilePath();
  RemoveLastPathComponent(path);
  return path + L"\\data\\trashclean\\trashcfg.dat";
}

std::wstring LeftoverIconFolder() { return GetExeFolder() + L"data\\softicon\\softicon48\\"; }

// Goes through groups in order, and through programs in each group's order. An id goes into done
// only once it yields a finding, so a program listed in two groups is offered once, from the first
// group where it has leftovers. An id with no rule, an installed one, or one with nothing found is
// looked at again wherever it appears, and a rule without a usable check is traced each time.
std::vector<LeftoverFinding> FindLeftovers(const LeftoverLibrary& library, const std::wstring& osWord) {
  std::vector<LeftoverFinding> findings;
  std::set<int> done;
  for (const ResidualGroup& group : library.groups) {
    for (const ResidualSoft& soft : group.softs) {
      if (done.count(soft.id) != 0) continue;
      const auto rule = library.rules.find(soft.id);
      if (rule == library.rules.end()) continue;  // an empty rule finds nothing
      const InstallState state = ProgramInstallState(rule->second);
      if (state == InstallState::Installed) continue;
      if (state == InstallState::NoUsableCheck) {
        Trace(L"rule " + std::to_wstring(soft.id) + L" has no usable install check: never offered");
        continue;
      }
      LeftoverFinding finding{soft.id, soft.name, {}, 0};
      finding.sizeBytes = ScanResidualPaths(rule->second.osRules, finding.pathGroups, osWord);
      // A program counts if at least one dir rule collected something; a group holding only its
      // folder through delFolder still counts, with size 0.
      if (finding.pathGroups.empty()) continue;
      done.insert(soft.id);
      findings.push_back(std::move(finding));
    }
  }
  return findings;
}

// Indices continue from the current size, so two entries already present make the first new index
// 2. Each entry's icon path is set whether or not the file exists; fetchIcon is asked only when it
// is set and the file is missing.
int ScanResiduals(std::vector<UninstallEntry>& entries, const LeftoverScanOptions& options) {
  const LeftoverLibrary library =
      LoadLeftoverLibrary(options.libraryPath.empty() ? LeftoverLibraryPath() : options.libraryPath);
  const std::wstring iconFolder = LeftoverIconFolder();
  int count = 0;
  auto nextIndex = static_cast<std::int32_t>(entries.size());
  for (LeftoverFinding& finding : FindLeftovers(library, OsRuleWord())) {
    UninstallEntry entry;
    entry.index = nextIndex++;
    // The name and path groups are moved out of finding; softId is read afterwards and is
    // untouched, being neither moved nor owned by them.
    entry.displayName = std::move(finding.name);
    entry.pathGroups = std::move(finding.pathGroups);
    entry.iconPath = IconFileOf(iconFolder, finding.softId);
    entry.actionText = kLeftoverActionText;
    entry.sizeBytes = finding.sizeBytes;
    entry.isResidual = true;
    if (options.fetchIcon && !platform::fs::PathFileExists(entry.iconPath)) options.fetchIcon(finding.softId, iconFolder);
    entries.push_back(std::move(entry));
    ++count;
  }
  return count;
}
