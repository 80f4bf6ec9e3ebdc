#pragma once
// A program installed in a temporary folder: GetModuleFileName gives "<tmp>\program\vovozad", the Windows root is
// "<tmp>/windows" (with drive_c/), and the private temporary folder is "<tmp>/temp". Everything is put back and
// removed when the object goes away. One at a time per process: the overrides are process-wide.

#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace vztest {

class FakeProgramFolder {
 public:
  FakeProgramFolder();
  ~FakeProgramFolder();
  FakeProgramFolder(const FakeProgramFolder&) = delete;
  FakeProgramFolder& operator=(const FakeProgramFolder&) = delete;

  const TempDir& root() const { return root_; }
  // Host path of a name in the program folder ("data/settingdata.ini").
  std::string ProgramHost(std::string_view relative = {}) const;
  // The program folder in Windows form, with its trailing '\' (what GetExeFolder gives).
  std::wstring ProgramFolder() const;
  std::string WindowsRootHost() const { return root_.Host("windows"); }
  // Host path of "C:\<relative>".
  std::string DriveCHost(std::string_view relative = {}) const;

 private:
  TempDir root_;
};

}  // namespace vztest
