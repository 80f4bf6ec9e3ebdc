// regtool: the registry of the configured Windows root ($VZ_WINDOWS_ROOT) from the command line, like reg.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/registry/reg_tool.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::text::Utf8ToWide(argv[i]));
  platform::registry::RegToolIo io;
  io.confirm = [](const std::string& question) {
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  };
  const int code = platform::registry::RunRegTool(arguments, io);
  std::fwrite(io.out.data(), 1, io.out.size(), stdout);
  std::fwrite(io.err.data(), 1, io.err.size(), stderr);
  return code;
}
