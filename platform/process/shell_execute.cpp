/*
 * Carries out ShellExecute calls on a Linux host. ShellExecuteEx records each call: in memory when
 * recording is on, and in the file VZ_SHELL_RECORD names when that variable is set. Either way
 * makes the call record-only. Decide checks the verb and target and fills a Launch. Carry then
 * starts the host opener for web links, folders and documents, the program itself, or msiexec for
 * an .msi package. Results follow ShellExecute: above 32 on success, otherwise an SE_ERR_ code
 * with the last error set. The opener and recording settings share one mutex-guarded static.
 */
#include "platform/process/shell_execute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <optional>

#include "platform/fs/last_error.h"
#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/elevation.h"
#include "platform/process/windows_image.h"
#include "platform/text/text.h"

namespace platform {
namespace {

// The host program handed a link or host path to open; SetShellOpenerForTesting can replace it.
constexpr char kDefaultOpener[] = "/usr/bin/xdg-open";
constexpr char kRecordVariable[] = "VZ_SHELL_RECORD";

// Every read and write of these fields holds mutex.
struct ShellSettings {
  std::mutex mutex;
  std::string opener = kDefaultOpener;
  bool recording = false;
  std::vector<ShellCall> calls;
};

ShellSettings& Settings() {
  static ShellSettings settings;
  return settings;
}

// What a call comes down to once it has been checked.
struct Launch {
  // kNothing is a success that starts nothing, as for explorer.exe with no folder to show.
  enum class Kind { kNothing, kOpener, kProgram, kWindowsInstaller } kind = Kind::kNothing;
  std::string target;  // kOpener: a host path or a URL; kProgram: the program's host path; kWindowsInstaller: the package's
  std::vector<std::wstring> arguments;  // kProgram
  std::wstring folder;                 // kProgram: working folder, Windows form
};

// Read at every call, not once, so setting the variable later still takes effect.
std::string RecordFileFromEnvironment() {
  const char* value = std::getenv(kRecordVariable);
  return value == nullptr ? std::string() : std::string(value);
}

// One line per call; the fields lose the tabs and line breaks that would split the line.
std::string RecordLine(const ShellCall& call) {
  std::string line;
  // The fields go verb, file, parameters, separated by tabs. A tab inside parameters such as
  // "a\tb" is written as "a b".
  for (const std::wstring* field : {&call.verb, &call.file, &call.parameters}) {
    if (field != &call.verb) line += '\t';
    for (const char c : text::WideToUtf8(*field)) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  return line + '\n';
}

void AppendRecordLine(const std::string& hostFile, const ShellCall& call) {
  const std::string line = RecordLine(call);
  // Created owner-only if missing; O_CLOEXEC keeps the descriptor from reaching programs started
  // meanwhile. A file that cannot be opened loses the line without any error.
  const int fd = open(hostFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line keeps lines whole when several processes record into the same file.
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

// Records the call when recording is on; true when nothing may be started.
bool RecordCall(const ShellCall& call) {
  // The lock covers only the in-memory list; the file is written after the lock is released.
  bool recording = false;
  {
    ShellSettings& settings = Settings();
    std::lock_guard lock(settings.mutex);
    if (settings.recording) {
      settings.calls.push_back(call);
      recording = true;
    }
  }
  // Both ways can be on at once; either one alone makes the call record-only.
  const std::string recordFile = RecordFileFromEnvironment();
  if (!recordFile.empty()) {
    AppendRecordLine(recordFile, call);
    recording = true;
  }
  return recording;
}

// Sets the last error and hands back the shell result, so each failure is a single return.
std::intptr_t Fail(std::intptr_t result, std::uint32_t error) {
  SetLastError(error);
  return result;
}

// An empty verb counts as open. Any verb other than open or runas, in any letter case, is refused
// with ERROR_INVALID_FUNCTION.
bool IsKnownVerb(std::wstring_view verb) {
  return verb.empty() || text::EqualsNoCase(verb, L"open") || text::EqualsNoCase(verb, L"runas");
}

// The scheme of a URL ("https"); nullopt for a path. A single letter before ':' is a drive, not a scheme.
std::optional<std::wstring> UrlScheme(std::wstring_view file) {
  const std::size_t colon = file.find(L':');
  if (colon == std::wstring_view::npos || colon < 2) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = file[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!letter && !(i > 0 && other)) return std::nullopt;
  }
  return text::ToLower(file.substr(0, colon));
}

bool HasControlCharacters(std::wstring_view text) {
  for (const wchar_t c : text) {
    // DEL and every character below a blank, so tabs and line breaks count too.
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::wstring_view FileNamePart(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::wstring_view FolderPart(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  // Keeps the trailing separator: "C:\a\b.txt" gives "C:\a\".
  return slash == std::wstring_view::npos ? std::wstring_view() : path.substr(0, slash + 1);
}

bool IsExplorer(std::wstring_view file) {
  const std::wstring_view name = FileNamePart(file);
  // Matched on the file name alone, in any letter case, with or without .exe, wherever it lies.
  return text::EqualsNoCase(name, L"explorer.exe") || text::EqualsNoCase(name, L"explorer");
}

std::optional<std::string> ExistingHostPath(std::wstring_view windowsPath, struct stat& st) {
  std::optional<std::string> host = fs::ToHostPath(windowsPath);
  if (!host || stat(host->c_str(), &st) != 0) return std::nullopt;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*host, error);
  // Made absolute when possible; if that fails, the mapped path is returned unchanged.
  return error ? host : absolute.string();
}

// The folder explorer.exe would show: the one holding the "/select," target, or the folder it is given.
std::optional<std::string> ExplorerFolder(std::wstring_view parameters) {
  std::wstring_view rest = parameters;
  while (!rest.empty() && (rest.front() == L' ' || rest.front() == L'\t')) rest.remove_prefix(1);
  constexpr std::wstring_view kSelect = L"/select,";
  const bool select = rest.size() >= kSelect.size() && text::EqualsNoCase(rest.substr(0, kSelect.size()), kSelect);
  if (select) rest.remove_prefix(kSelect.size());
  const std::vector<std::wstring> arguments = SplitCommandLineArguments(rest);
  if (arguments.empty()) return std::nullopt;
  // With /select the shown folder is the target's parent: "/select,C:\a\b.txt" shows C:\a\.
  const std::wstring_view folder = select ? FolderPart(arguments[0]) : std::wstring_view(arguments[0]);
  struct stat st {};
  const std::optional<std::string> host = ExistingHostPath(folder, st);
  // A target that does not exist, or is not a folder, leaves nothing to show.
  if (!host || !S_ISDIR(st.st_mode)) return std::nullopt;
  return host;
}

// A relative file is looked for in the given folder, as the shell does with its directory argument.
std::wstring FileInFolder(std::wstring_view file, std::wstring_view folder) {
  // Drive-prefixed paths, including "C:x", and paths starting with a separator are kept as given.
  // "setup.exe" with folder "C:\dl" becomes "C:\dl\setup.exe".
  const bool relative = !(file.size() >= 2 && file[1] == L':') && !file.starts_with(L'\\') && !file.starts_with(L'/');
  if (!relative || folder.empty()) return std::wstring(file);
  std::wstring joined(folder);
  if (!joined.ends_with(L'\\') && !joined.ends_with(L'/')) joined += L'\\';
  return joined + std::wstring(file);
}

// What the shell opens with the Windows Installer: a ".msi" file.
bool IsWindowsInstallerPackage(const std::string& hostPath) {
  constexpr std::string_view kExtension = ".msi";
  // Must be longer than the extension, so ".msi" alone is not a package; "a.MSI" is one, as the
  // match ignores case.
  return hostPath.size() > kExtension.size() &&
         text::EqualsNoCase(text::Utf8ToWide(hostPath.substr(hostPath.size() - kExtension.size())), L".msi");
}

std::intptr_t DecideUrl(std::wstring_view url, const std::wstring& scheme, Launch& launch) {
  // Only web links reach the opener. mailto:, file: and other schemes, or a link holding control
  // characters, are refused as no association.
  if ((scheme != L"http" && scheme != L"https") || HasControlCharacters(url)) {
    return Fail(SE_ERR_NOASSOC, ERROR_ACCESS_DENIED);
  }
  launch.kind = Launch::Kind::kOpener;
  launch.target = text::WideToUtf8(url);
  return kShellExecuteSucceeded;
}

std::intptr_t DecideFile(std::wstring_view file, std::wstring_view parameters, std::wstring_view folder,
                         Launch& launch) {
  struct stat st {};
  const std::optional<std::string> host = ExistingHostPath(FileInFolder(file, folder), st);
  // Covers a path that does not map to the host as well as one that does not exist.
  if (!host) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  // An .msi is checked before the Windows-image test and is never run itself.
  if (S_ISREG(st.st_mode) && IsWindowsInstallerPackage(*host)) {
    launch.kind = Launch::Kind::kWindowsInstaller;
    launch.target = *host;
    launch.folder = folder;
    return kShellExecuteSucceeded;
  }
  // A Windows program needs no execute bit: downloaded installers arrive without one.
  const bool windowsProgram = S_ISREG(st.st_mode) && ClassifyImage(*host) != ImageKind::kOther;
  // Other regular files with the execute bit run too; the parameters are split into separate
  // arguments.
  if (windowsProgram || (S_ISREG(st.st_mode) && access(host->c_str(), X_OK) == 0)) {
    launch.kind = Launch::Kind::kProgram;
    launch.target = *host;
    launch.arguments = SplitCommandLineArguments(parameters);
    launch.folder = folder;
    return kShellExecuteSucceeded;
  }
  // Directories and documents go to the opener, and the parameters are dropped.
  launch.kind = Launch::Kind::kOpener;
  launch.target = *host;
  return kShellExecuteSucceeded;
}

std::intptr_t Decide(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                     std::wstring_view folder, Launch& launch) {
  // Checked in this order: verb, refused elevation, empty file, then URL, explorer and file. A
  // refused runas therefore fails before the target is looked at.
  if (!IsKnownVerb(verb)) return Fail(SE_ERR_NOASSOC, ERROR_INVALID_FUNCTION);
  if (text::EqualsNoCase(verb, L"runas") && IsElevationRefused()) return Fail(SE_ERR_ACCESSDENIED, ERROR_CANCELLED);
  if (file.empty()) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  if (const std::optional<std::wstring> scheme = UrlScheme(file)) return DecideUrl(file, *scheme, launch);
  // explorer.exe itself is never started; its folder, if there is one, goes to the opener.
  if (IsExplorer(file)) {
    // explorer.exe always starts; it shows a folder only when there is one to show.
    if (const std::optional<std::string> shown = ExplorerFolder(parameters)) {
      launch.kind = Launch::Kind::kOpener;
      launch.target = *shown;
    }
    return kShellExecuteSucceeded;
  }
  return DecideFile(file, parameters, folder, launch);
}

std::intptr_t ShellResultFromStartError(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT: return SE_ERR_BAD_FORMAT;
    default: return SE_ERR_NOASSOC;
  }
}

std::intptr_t Carry(const Launch& launch, Process& process) {
  // Every launch runs with its stdio on /dev/null and in a group of its own.
  ProcessOptions options;
  options.stdio = ChildStdio::kNull;
  options.group = ChildGroup::kOwn;
  switch (launch.kind) {
    case Launch::Kind::kNothing:
      return kShellExecuteSucceeded;
    case Launch::Kind::kOpener: {
      std::string opener;
      {
        // Copied under the lock, so a concurrent SetShellOpenerForTesting cannot change it
        // mid-read.
        std::lock_guard lock(Settings().mutex);
        opener = Settings().opener;
      }
      // The opener's process stays local, so the caller's process stays empty for this kind.
      Process started = Process::StartHost(opener, {text::Utf8ToWide(launch.target)}, options);
      // Without an opener there is no application for the thing: "no association".
      return started ? kShellExecuteSucceeded : Fail(SE_ERR_NOASSOC, GetLastError());
    }
    case Launch::Kind::kProgram: {
      options.workingFolder = launch.folder;
      // Only this case and the installer case hand the started process back to the caller.
      process = Process::StartHost(launch.target, launch.arguments, options);
      return process ? kShellExecuteSucceeded : ShellResultFromStartError(GetLastError());
    }
    case Launch::Kind::kWindowsInstaller: {
      // The package's "open" verb: msiexec /i "<package>", with the installer's own user interface.
      options.workingFolder = launch.folder;
      // Goes through Process::Start as a Windows command line, with the package path turned back
      // into Windows form.
      process = Process::Start(BuildCommandLine(L"msiexec", {L"/i", fs::FromHostPath(launch.target)}), options);
      return process ? kShellExecuteSucceeded : ShellResultFromStartError(GetLastError());
    }
  }
  return kShellExecuteSucceeded;
}

}  // namespace

// The show mode is ignored.
std::intptr_t ShellExecuteEx(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                             std::wstring_view folder, int /*show*/, Process& process) {
  // Emptied first, so a refused, record-only or opener call leaves the caller no process.
  process = Process();
  const bool recordOnly = RecordCall({std::wstring(verb), std::wstring(file), std::wstring(parameters)});
  Launch launch;
  const std::intptr_t decided = Decide(verb, file, parameters, folder, launch);
  // A recorded call still returns what Decide found, so a refusal is reported, but nothing is
  // started.
  if (decided <= 32 || recordOnly) return decided;
  return Carry(launch, process);
}

std::intptr_t ShellExecute(std::wstring_view verb, std::wstring_view file, std::wstring_view parameters,
                           std::wstring_view folder, int show) {
  Process process;
  return ShellExecuteEx(verb, file, parameters, folder, show, process);
}

void SetShellOpenerForTesting(std::string hostPath) {
  std::lock_guard lock(Settings().mutex);
  // An empty path brings back the default opener.
  Settings().opener = hostPath.empty() ? std::string(kDefaultOpener) : std::move(hostPath);
}

void SetShellRecordingForTesting(bool on) {
  std::lock_guard lock(Settings().mutex);
  Settings().recording = on;
}

std::vector<ShellCall> TakeRecordedShellCalls() {
  std::lock_guard lock(Settings().mutex);
  // Empties the list, so each call returns only the calls made since the previous one.
  return std::exchange(Settings().calls, {});
}

}  // namespace platform
