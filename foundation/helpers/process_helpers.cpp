#include "foundation/helpers/process_helpers.h"

#include "platform/process/process.h"

bool RunProcessAndWait(const std::wstring& programPath, const std::wstring& arguments, std::uint32_t waitMs) {
  // The DLL search order reset that precedes the start on Windows has no counterpart here.
  platform::Process process = platform::Process::Start(L"\"" + programPath + L"\" " + arguments);
  if (!process) return false;
  if (waitMs != 0) process.Wait(waitMs);
  return true;
}
