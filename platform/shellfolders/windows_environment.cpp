/*
 * Provides the Windows-side environment: a mutex-guarded map of in-process overrides is consulted
 * first, over a variable list rebuilt from the prefix layout on each lookup.
 * GetEnvironmentVariable returns an override's stored value, including nullopt for a removed
 * variable, before it falls back to the layout list; names match without case in both places.
 * ExpandEnvironmentStrings walks the text from one '%' to the next and resolves each name through
 * GetEnvironmentVariable, so overrides apply to expansion as well.
 */
#include "platform/shellfolders/windows_environment.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"

namespace platform::shellfolders {
namespace {

// Case-blind ordering puts "path" and "PATH" on one map entry, so a later set under any spelling
// replaces the earlier value.
struct NoCaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return text::CompareNoCase(a, b) < 0; }
};

struct Overrides {
  std::mutex mutex;
  std::map<std::wstring, std::optional<std::wstring>, NoCaseLess> values;  // nullopt: removed
};

// A function-local static, constructed on first use, so every function here shares one map and one
// mutex.
Overrides& State() {
  static Overrides state;
  return state;
}

// The session's variables as a 64-bit Wine prefix defines them for the configured process. Built on each lookup so
// that a change of the layout's configuration shows at once.
std::vector<std::pair<std::wstring, std::wstring>> LayoutVariables() {
  const std::wstring profile = UserProfileFolder();
  const std::wstring windows = WindowsFolder();
  const std::wstring system = SystemFolder();
  std::vector<std::pair<std::wstring, std::wstring>> variables = {
      {L"ALLUSERSPROFILE", ProgramDataFolder()},
      {L"APPDATA", RoamingAppDataFolder()},
      {L"CommonProgramFiles", CommonFilesFolder(ProgramFilesView::Process)},
      {L"ComSpec", system + L"\\cmd.exe"},
      {L"HOMEDRIVE", L"C:"},
      {L"HOMEPATH", profile.substr(2)},
      {L"LOCALAPPDATA", LocalAppDataFolder()},
      {L"OS", L"Windows_NT"},
      {L"PATH", system + L";" + windows + L";" + system + L"\\wbem;" + system + L"\\WindowsPowershell\\v1.0"},
      {L"PATHEXT", L".com;.exe;.bat;.cmd;.vbs;.vbe;.js;.jse;.wsf;.wsh"},
      {L"ProgramData", ProgramDataFolder()},
      {L"ProgramFiles", ProgramFilesFolder(ProgramFilesView::Process)},
      {L"PUBLIC", PublicProfileFolder()},
      {L"SystemDrive", L"C:"},
      {L"SystemRoot", windows},
      {L"TEMP", UserTempFolder()},
      {L"TMP", UserTempFolder()},
      {L"USERNAME", WineUserName()},
      {L"USERPROFILE", profile},
      {L"windir", windows},
  };
  // The (x86) and W6432 names appear only on 64-bit Windows; a 32-bit process there sees
  // PROCESSOR_ARCHITECTURE as x86 and the real machine through PROCESSOR_ARCHITEW6432.
  if (IsSystem64Bit()) {
    variables.insert(variables.end(), {
        {L"CommonProgramFiles(x86)", CommonFilesFolder(ProgramFilesView::X86)},
        {L"CommonProgramW6432", CommonFilesFolder(ProgramFilesView::Native)},
        {L"ProgramFiles(x86)", ProgramFilesFolder(ProgramFilesView::X86)},
        {L"ProgramW6432", ProgramFilesFolder(ProgramFilesView::Native)},
        {L"PROCESSOR_ARCHITECTURE", IsProcessUnderWow64() ? L"x86" : L"AMD64"},
    });
    if (IsProcessUnderWow64()) variables.emplace_back(L"PROCESSOR_ARCHITEW6432", L"AMD64");
  } else {
    variables.emplace_back(L"PROCESSOR_ARCHITECTURE", L"x86");
  }
  return variables;
}

}  // namespace

std::optional<std::wstring> GetEnvironmentVariable(std::wstring_view name) {
  // The map is keyed by std::wstring, so the view is copied once for the lookup.
  const std::wstring key(name);
  {
    std::lock_guard lock(State().mutex);
    const auto set = State().values.find(key);
    // An override wins even when it holds nullopt, which hides the layout's value for that name.
    if (set != State().values.end()) return set->second;
  }
  // A linear scan of the freshly built list; the value of the first case-blind match is moved out,
  // since the list is a temporary.
  for (auto& [variable, value] : LayoutVariables()) {
    if (text::EqualsNoCase(variable, name)) return std::move(value);
  }
  return std::nullopt;
}

bool SetEnvironmentVariable(std::wstring_view name, std::optional<std::wstring> value) {
  // Nothing is stored when the name is refused.
  if (name.empty() || name.find(L'=') != std::wstring_view::npos) return false;
  std::lock_guard lock(State().mutex);
  State().values[std::wstring(name)] = std::move(value);
  return true;
}

void ResetEnvironmentVariables() {
  std::lock_guard lock(State().mutex);
  State().values.clear();
}

std::wstring ExpandEnvironmentStrings(std::wstring_view text) {
  std::wstring expanded;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find(L'%', position);
    // close stays npos when no '%' opens a name, so both a text without '%' and an unmatched '%'
    // copy the rest and stop.
    const std::size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring_view::npos) {
      expanded.append(text.substr(position));
      break;
    }
    expanded.append(text.substr(position, open - position));
    // An empty name, as in "%%", is never looked up and is kept as written.
    const auto value = close > open + 1 ? GetEnvironmentVariable(text.substr(open + 1, close - open - 1))
                                        : std::nullopt;
    if (value) {
      expanded += *value;
      position = close + 1;
    } else {
      // Kept as written; the closing '%' is read again as a possible opening one.
      expanded.append(text.substr(open, close - open));
      // For "%UNDEFINED%APPDATA%", "%UNDEFINED" is copied and the scan restarts at the second '%',
      // so "%APPDATA%" then expands.
      position = close;
    }
  }
  return expanded;
}

}  // namespace platform::shellfolders
