// Splitting any line must not fail, and arguments quoted by QuoteCommandLineArgument must split back unchanged.
// The input is read as UTF-8; its lines are the arguments of the round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process/command_line.h"
#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring input =
      platform::text::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  platform::SplitCommandLine(input);
  platform::SplitCommandLineArguments(input);

  std::vector<std::wstring> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    arguments.push_back(input.substr(start, end - start));
  }
  arguments.push_back(input.substr(start));
  std::vector<std::wstring> back = platform::SplitCommandLine(platform::BuildCommandLine(L"C:\\p q.exe", arguments));
  if (back.empty() || back.front() != L"C:\\p q.exe") std::abort();
  back.erase(back.begin());
  if (back != arguments) std::abort();
  return 0;
}
