#pragma once
// The leftover scan: for every program of the rule library's groups 12 and 24 that the library's registry checks
// find uninstalled, the files its rules name for this Windows version, collected per rule folder.
//
// What the scan offers is what the cleaner may delete, so it keeps to what is certain: a rule folder must pass the
// folder guard (leftover_folder_guard.h); walks never follow a symbolic link and collect only regular files (a link
// is never a leftover, whatever its name); a program whose rule has no usable install check is never offered
// (nothing could tell an installed copy from a removed one); and a check that finds the key without the value in
// one registry view also asks the other view. Every rule passed over is traced with its reason.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "software/residual_rules.h"
#include "software/uninstall_entry.h"

inline constexpr int kLeftoverGroupIds[] = {12, 24};  // sorted ascending
inline constexpr wchar_t kLeftoverActionText[] = L"清除残留";

// The word naming this Windows version in the rules ("win10" for code 12, ...), empty when none does. The code is
// asked once (a result of 0 is asked again).
std::wstring OsRuleWord();
std::wstring OsRuleWordForCode(int versionCode);
// An OS rule applies when it names no version or names `word` exactly.
bool OsRuleApplies(const ResidualOsRule& rule, const std::wstring& word);

// True when the value under "HKEY_LOCAL_MACHINE\..." or "HKEY_CURRENT_USER\..." (root without regard to case) is a
// non-empty REG_SZ or REG_EXPAND_SZ in the 32-bit view or, failing that, the 64-bit view.
bool RegistryValueExists(const std::wstring& keypath, const std::wstring& valname);

enum class InstallState { Installed, NotInstalled, NoUsableCheck };
// Installed when any check holds; NoUsableCheck when no check names an accepted root and a subkey.
InstallState ProgramInstallState(const ResidualRule& rule);

// The first "%NAME%" (letters and '_' only) of a defined variable replaced by its value; the text unchanged else.
std::wstring ExpandEnvVars(const std::wstring& text);

// Whole-name match of the part after the last '/' against a pattern of '*' and '?', byte by byte, case-sensitive.
bool WildcardMatch(std::string_view path, std::string_view pattern);
// Any of the ';'-separated, trimmed patterns matches; none when there is no piece.
bool MatchesAnyWildcard(std::string_view path, const std::string& patterns);

// The path groups of the OS rules that apply to `osWord`, and their total size.
std::uint64_t ScanResidualPaths(const std::vector<ResidualOsRule>& osRules, std::vector<ResidualPathGroup>& groups,
                                const std::wstring& osWord);
std::uint64_t ScanResidualPaths(const std::vector<ResidualOsRule>& osRules, std::vector<ResidualPathGroup>& groups);

// The rule library read from one file: the wanted groups and the rules. Empty when the file does not load or its
// XML does not parse.
struct LeftoverLibrary {
  std::vector<ResidualGroup> groups;
  ResidualRuleMap rules;
};
LeftoverLibrary LoadLeftoverLibrary(const std::wstring& path);

// "<program folder>data\trashclean\trashcfg.dat"
std::wstring LeftoverLibraryPath();
// "<program folder>data\softicon\softicon48\"
std::wstring LeftoverIconFolder();

// One program with leftovers.
struct LeftoverFinding {
  int softId = 0;
  std::wstring name;
  std::vector<ResidualPathGroup> pathGroups;
  std::uint64_t sizeBytes = 0;
};
// Every program of the library with leftovers, once each, in group order.
std::vector<LeftoverFinding> FindLeftovers(const LeftoverLibrary& library, const std::wstring& osWord);

struct LeftoverScanOptions {
  std::wstring libraryPath;  // empty: LeftoverLibraryPath()
  // Asked for each entry whose icon file is missing: the id and the icon folder. Empty: nothing is fetched.
  std::function<void(int softId, const std::wstring& iconFolder)> fetchIcon;
};

// Appends one leftover entry per program with findings to `entries` (indices continuing after what is there) and
// returns their number.
int ScanResiduals(std::vector<UninstallEntry>& entries, const LeftoverScanOptions& options = {});
