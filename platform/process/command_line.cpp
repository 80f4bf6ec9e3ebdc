/*
 * Splits a command line in two stages: ReadProgramName applies the program-name rule and returns
 * where the rest starts, then ReadArguments applies the later-argument rules, which
 * SplitCommandLineArguments uses on their own. QuoteCommandLineArgument and BuildCommandLine go
 * the other way, escaping each piece so those rules give the same pieces back.
 */
#include "platform/process/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads the program name at the start of the line; returns where the arguments begin.
std::size_t ReadProgramName(std::wstring_view line, std::wstring& name) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    const std::size_t end = close == std::wstring_view::npos ? line.size() : close;
    name.assign(line.substr(1, end - 1));
    // For "a b" c, close is 4, the name is a b and i becomes 5, then 6 after the blank.
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
    name.assign(line.substr(0, i));
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

// The later-argument rules, from `i` to the end of the line.
void ReadArguments(std::wstring_view line, std::size_t i, std::vector<std::wstring>& out) {
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::wstring current;
  // Set as soon as any part of an argument is seen, even a lone pair of quotes, so "" yields an
  // empty argument while runs of blanks yield none.
  bool inArgument = false;
  bool quoted = false;
  // Backslashes are counted, not written, until the next character shows whether they precede a
  // quote.
  std::size_t backslashes = 0;
  for (; i < line.size(); ++i) {
    const wchar_t c = line[i];
    if (c == L'\\') {
      ++backslashes;
      inArgument = true;
      continue;
    }
    if (c == L'"') {
      // Three backslashes then a quote give one backslash and a literal quote; four give two
      // backslashes, and the quote toggles quoting.
      current.append(backslashes / 2, L'\\');
      inArgument = true;
      if (backslashes % 2 == 1) {
        current.push_back(L'"');
      } else if (!quoted) {
        quoted = true;
      } else {
        quoted = false;
        // In "a""b" the second quote ends quoting and the third is taken literally, giving a"b.
        if (i + 1 < line.size() && line[i + 1] == L'"') {
          current.push_back(L'"');
          ++i;
        }
      }
      backslashes = 0;
      continue;
    }
    current.append(backslashes, L'\\');
    backslashes = 0;
    if (IsBlank(c) && !quoted) {
      if (inArgument) out.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    current.push_back(c);
    inArgument = true;
  }
  // Backslashes at the end stay literal, and a quote left open simply ends the last argument.
  current.append(backslashes, L'\\');
  if (inArgument) out.push_back(std::move(current));
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine) {
  std::vector<std::wstring> arguments;
  if (commandLine.empty()) return arguments;
  std::wstring program;
  const std::size_t rest = ReadProgramName(commandLine, program);
  arguments.push_back(std::move(program));
  ReadArguments(commandLine, rest, arguments);
  return arguments;
}

std::vector<std::wstring> SplitCommandLineArguments(std::wstring_view parameters) {
  std::vector<std::wstring> arguments;
  ReadArguments(parameters, 0, arguments);
  return arguments;
}

std::wstring QuoteCommandLineArgument(std::wstring_view argument) {
  // An empty argument must be written as "" or it would vanish on splitting.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
      // "a\\\"b".
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that the quote still closes.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring BuildCommandLine(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"";
  for (const wchar_t c : program) {
    if (c != L'"') line.push_back(c);
  }
  line.push_back(L'"');
  for (const std::wstring& argument : arguments) {
    line.push_back(L' ');
    line += QuoteCommandLineArgument(argument);
  }
  return line;
}

}  // namespace platform
