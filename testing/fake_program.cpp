/*
 * Builds a program layout inside a TempDir and points the process-wide module-file, Windows-root
 * and temp-folder overrides at it, resetting them to empty on destruction. The accessors map names
 * to host or Windows paths under that root.
 */
#include "testing/fake_program.h"

#include <filesystem>

#include "platform/fs/fs.h"

namespace vztest {

// The folders are made before the overrides name them.
FakeProgramFolder::FakeProgramFolder() {
  std::filesystem::create_directories(root_.Host("program"));
  std::filesystem::create_directories(root_.Host("windows/drive_c/windows/system32"));
  std::filesystem::create_directories(root_.Host("temp"));
  platform::fs::SetModuleFileNameForTesting(root_.Host("program/vovozad"));
  platform::fs::SetWindowsRoot(WindowsRootHost());
  platform::fs::SetTempFolderForTesting(root_.Host("temp"));
}

FakeProgramFolder::~FakeProgramFolder() {
  platform::fs::SetModuleFileNameForTesting({});
  platform::fs::SetWindowsRoot({});
  platform::fs::SetTempFolderForTesting({});
}

// An empty name gives the folder itself, with no trailing '/'.
std::string FakeProgramFolder::ProgramHost(std::string_view relative) const {
  return relative.empty() ? root_.Host("program") : root_.Host("program/" + std::string(relative));
}

std::wstring FakeProgramFolder::ProgramFolder() const { return root_.Windows("program") + L"\\"; }

std::string FakeProgramFolder::DriveCHost(std::string_view relative) const {
  return relative.empty() ? root_.Host("windows/drive_c") : root_.Host("windows/drive_c/" + std::string(relative));
}

}  // namespace vztest
