/*
 * Builds one wide command line from the process's arguments. An absolute path naming an existing
 * regular file is mapped with FromHostPath, and anything else is converted from UTF-8. A single
 * argument is returned unquoted, while several are each quoted and joined by blanks.
 */
#include "app/start_up_text.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/text/text.h"

namespace {

std::wstring Argument(const std::string& argument) {
  std::error_code error;
  // The error_code overload keeps an unreadable path from throwing, so such a path just counts as
  // no file.
  if (!argument.empty() && argument.front() == '/' && std::filesystem::is_regular_file(argument, error)) {
    return platform::fs::FromHostPath(argument);
  }
  return platform::text::Utf8ToWide(argument);
}

}  // namespace

std::wstring StartUpTextFromArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) return Argument(arguments.front());
  std::wstring text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += L' ';
    text += platform::QuoteCommandLineArgument(Argument(argument));
  }
  return text;
}
