// regtool: the registry of the configured Windows root ($VZ_WINDOWS_ROOT) from the command line, like reg.

#include <iostream>
#include <string>
#include <vector>

#include "platform/process/wine_hive_sync.h"
#include "platform/registry/reg_tool.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A Windows program may be running in the prefix: its wine server holds the registry, not the files.
  platform::InstallWineHiveSync();
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::text::Utf8ToWide(argv[i]));
  platform::registry::RegToolIo io{std::cout, std::cerr, nullptr};
  io.confirm = [](const std::string& question) {
    std::cerr << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  };
  const int code = platform::registry::RunRegTool(arguments, io);
  std::cout.flush();
  return code;
}
