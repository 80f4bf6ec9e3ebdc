/*
 * Splits an uninstall command into an existing program file and its parameters.
 * ParseUninstallCommand trims leading blanks, then passes a line that starts with a quote to
 * ParseQuoted and any other line to ParseUnquoted. Both hand each candidate program text to
 * Resolve. Resolve accepts text with a folder only if it names an existing non-directory file, and
 * looks a bare name up in the system folder.
 */
#include "software/uninstall_command.h"

#include <vector>

#include "platform/fs/fs.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimLeadingBlanks(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

bool HasFolder(std::wstring_view program) {
  // Any backslash, slash or colon counts as a folder, so "sub/un.exe" or "C:x.exe" never goes to
  // the system-folder lookup.
  return program.find_first_of(L"\\/:") != std::wstring_view::npos;
}

bool IsExistingFile(const std::wstring& path) {
  return platform::fs::PathFileExists(path) && !platform::fs::IsDirectory(path);
}

// A bare program name as the system folder holds it (Wine's prefix spells its files in lower case).
std::optional<std::wstring> FindInSystemFolder(std::wstring_view name) {
  std::wstring wanted(name);
  // A name holding a dot anywhere keeps it as given: "msiexec" becomes "msiexec.exe", while
  // "x.dll" stays as it is.
  if (wanted.find(L'.') == std::wstring::npos) wanted += L".exe";
  const std::wstring folder = platform::shellfolders::SystemFolder();
  std::vector<platform::fs::DirEntry> entries;
  if (!platform::fs::ListDirectory(folder, entries)) return std::nullopt;
  for (const platform::fs::DirEntry& entry : entries) {
    // The folder is listed and each name compared without regard to case, rather than opened by
    // name, so "MsiExec.exe" finds "msiexec.exe".
    if (!platform::text::EqualsNoCase(entry.name, wanted)) continue;
    std::wstring path = folder + L"\\" + entry.name;
    if (IsExistingFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::wstring> Resolve(std::wstring_view program) {
  if (program.empty()) return std::nullopt;
  if (!HasFolder(program)) return FindInSystemFolder(program);
  std::wstring path(program);
  if (IsExistingFile(path)) return path;
  return std::nullopt;
}

std::optional<UninstallCommand> ParseQuoted(std::wstring_view line) {
  // Without a closing quote the program runs to the end of the line and the parameters are empty.
  const std::size_t close = line.find(L'"', 1);
  const std::wstring_view program = line.substr(1, close == std::wstring_view::npos ? line.npos : close - 1);
  const std::wstring_view rest = close == std::wstring_view::npos ? std::wstring_view() : line.substr(close + 1);
  std::optional<std::wstring> resolved = Resolve(program);
  if (!resolved) return std::nullopt;
  return UninstallCommand{std::move(*resolved), std::wstring(TrimLeadingBlanks(rest))};
}

std::optional<UninstallCommand> ParseUnquoted(std::wstring_view line) {
  for (std::size_t end = 0; end != std::wstring_view::npos;) {
    // Each pass extends the candidate to the next blank or tab. The last pass, with end at npos,
    // tries the whole line.
    end = line.find_first_of(L" \t", end == 0 ? 0 : end + 1);
    const std::wstring_view program = line.substr(0, end);
    if (std::optional<std::wstring> resolved = Resolve(program)) {
      // The parameters start at the blank that ended the program; TrimLeadingBlanks then drops it
      // and any blanks that follow it.
      const std::wstring_view rest = end == std::wstring_view::npos ? std::wstring_view() : line.substr(end);
      return UninstallCommand{std::move(*resolved), std::wstring(TrimLeadingBlanks(rest))};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<UninstallCommand> ParseUninstallCommand(std::wstring_view command) {
  const std::wstring_view line = TrimLeadingBlanks(command);
  if (line.empty()) return std::nullopt;
  return line.front() == L'"' ? ParseQuoted(line) : ParseUnquoted(line);
}
