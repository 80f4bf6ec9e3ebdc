// Uninstall commands split by the Windows rules, against real files of a temporary Windows root.
#include "software/uninstall_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

TEST(UninstallCommandTest, SplitsAsWindowsDoesAndFindsOnlyExistingPrograms) {
  vztest::FakeProgramFolder program;
  for (const char* file : {"Program Files/App/uninst.exe", "App 1.2/uninstall.exe", "App/un.exe",
                           "windows/system32/msiexec.exe", "windows/system32/rundll32.exe", "Program Files/App dir/x"}) {
    vztest::WriteBytes(program.DriveCHost(file), "#!/bin/sh\n");
  }
  // In the current folder only: a bare name is never found there.
  vztest::WriteBytes("uninstall-here.exe", "#!/bin/sh\n");

  struct Case {
    std::wstring command;
    std::optional<UninstallCommand> expected;
  };
  const std::vector<Case> cases = {
      {L"\"C:\\Program Files\\App\\uninst.exe\" /S", UninstallCommand{L"C:\\Program Files\\App\\uninst.exe", L"/S"}},
      {L"\"C:\\Program Files\\App\\uninst.exe\"", UninstallCommand{L"C:\\Program Files\\App\\uninst.exe", L""}},
      // Unquoted with blanks: the first prefix that names a file, as CreateProcess tries them.
      {L"C:\\Program Files\\App\\uninst.exe /S /v", UninstallCommand{L"C:\\Program Files\\App\\uninst.exe", L"/S /v"}},
      {L"C:\\App 1.2\\uninstall.exe", UninstallCommand{L"C:\\App 1.2\\uninstall.exe", L""}},
      // A '.' in the parameters does not cut the program.
      {L"\"C:\\App\\un.exe\" /log=C:\\tmp\\u.log", UninstallCommand{L"C:\\App\\un.exe", L"/log=C:\\tmp\\u.log"}},
      // The parameters stay as written, quotes included: the uninstaller parses them.
      {L"\"C:\\App\\un.exe\"   \"/dir=C:\\A B\" x", UninstallCommand{L"C:\\App\\un.exe", L"\"/dir=C:\\A B\" x"}},
      // Programs named without a folder come from the system folder, whatever their case.
      {L"MsiExec.exe /X{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}",
       UninstallCommand{L"C:\\windows\\system32\\msiexec.exe", L"/X{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}"}},
      {L"msiexec /x{A} /qn", UninstallCommand{L"C:\\windows\\system32\\msiexec.exe", L"/x{A} /qn"}},
      {L"rundll32.exe C:\\Windows\\x.dll,Uninstall",
       UninstallCommand{L"C:\\windows\\system32\\rundll32.exe", L"C:\\Windows\\x.dll,Uninstall"}},
      {L"uninstall-here.exe /S", std::nullopt},
      {L"uninstall", std::nullopt},
      {L"", std::nullopt},
      {L"   ", std::nullopt},
      {L"\"", std::nullopt},
      {L"\"\" /S", std::nullopt},
      {L"\"C:\\Program Files\\App\\missing.exe\" /S", std::nullopt},
      {L"\"C:\\Program Files\\App\" /S", std::nullopt},  // a folder is no program
      {L"C:\\Program Files\\App dir", std::nullopt},
      {L"\"C:\\Program Files\\App\\uninst.exe", UninstallCommand{L"C:\\Program Files\\App\\uninst.exe", L""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUninstallCommand(c.command), c.expected) << platform::text::WideToUtf8(c.command);
  }
  std::remove("uninstall-here.exe");
}

}  // namespace
