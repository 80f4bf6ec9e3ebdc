// Stands in for the program as the download engine's completion hook in the engine tests: it hands its arguments
// ("<gid> <file count> <path>") to the running instance through "GidSharedMemory", as a second instance of the
// program does, and appends them as one line to the file named by VZ_ENGINE_HOOK_RECORD.

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  platform::ipc::SharedMemory area;
  if (area.Create(L"GidSharedMemory")) {
    platform::ipc::SharedMemory::ExclusiveLock lock(area);
    area.WriteText(platform::text::WideToAnsi(platform::text::Utf8ToWide(text)));
  }
  if (const char* record = std::getenv("VZ_ENGINE_HOOK_RECORD")) {
    std::ofstream(record, std::ios::app) << text << "\n";
  }
  return 0;
}
