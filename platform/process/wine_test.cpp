/*
 * Checks that a Windows program that cannot run fails to start with ERROR_BAD_EXE_FORMAT, through
 * both Process::Start and ShellExecuteEx. Each case writes its file into a temporary folder and
 * sets the Wine program either to an empty string or to a path where nothing was written.
 * SetLastError(0) before every call means the error check shows that the call itself set the code.
 */
#include "platform/process/wine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/last_error.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/shell_execute.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using namespace std::string_literals;

// The smallest file that is a Windows program by its headers.
std::string PeBytes() {
  // Offset 0x3C holds the position of the PE header, here 0x80, where the four-byte "PE\0\0"
  // signature goes; 0x84 bytes end right after it.
  std::string bytes(0x84, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = '\x80';
  bytes.replace(0x80, 4, "PE\0\0"s);
  return bytes;
}

// Holds the Wine program setting for its lifetime and sets it to an empty string on destruction,
// so no case leaves its setting to the next.
class WineSetting {
 public:
  explicit WineSetting(std::string program) { SetWineProgram(std::move(program)); }
  ~WineSetting() { SetWineProgram(""); }
};

void WriteProgram(const vztest::TempDir& dir, const std::string& name, const std::string& bytes) {
  vztest::WriteBytes(dir.Host(name), bytes);
  // owner_all gives the owner read, write and execute, the execute bit that no-exec-bit.exe lacks.
  std::filesystem::permissions(dir.Host(name), std::filesystem::perms::owner_all);
}

// Nothing of these may start, whatever the file's name or execute bit says; the error is the one Windows gives.
TEST(WindowsProgramStart, FailsCleanlyWhereItCannotRun) {
  vztest::TempDir dir;
  WriteProgram(dir, "setup.exe", PeBytes());
  vztest::WriteBytes(dir.Host("no-exec-bit.exe"), PeBytes());
  // The first 0x60 bytes keep "MZ" and the pointer at 0x3C but end before the signature it points
  // to at 0x80.
  WriteProgram(dir, "cut-off.exe", PeBytes().substr(0, 0x60));
  WriteProgram(dir, "text.exe", "not a program at all\r\n");
  vztest::WriteBytes(dir.Host("package.msi"), "\xD0\xCF\x11\xE0 not really a package");
  struct Case {
    const char* what;
    bool wineInstalled;
    std::wstring commandLine;
  };
  const Case cases[] = {
      {"a Windows program without Wine", false, L"\"" + dir.Windows("setup.exe") + L"\" /S"},
      {"a Windows program without execute bit, without Wine", false, L"\"" + dir.Windows("no-exec-bit.exe") + L"\""},
      {"Windows Installer without Wine", false, L"MsiExec.exe /X{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}"},
      {"a cut-off Windows program", true, L"\"" + dir.Windows("cut-off.exe") + L"\""},
      {"a text file named .exe", true, L"\"" + dir.Windows("text.exe") + L"\""},
  };
  for (const Case& c : cases) {
    WineSetting wine(c.wineInstalled ? "" : dir.Host("no-wine/wine64"));
    SetLastError(0);
    Process process = Process::Start(c.commandLine);
    EXPECT_FALSE(process.IsValid()) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << c.what;
  }

  WineSetting noWine(dir.Host("no-wine/wine64"));
  for (const char* name : {"setup.exe", "no-exec-bit.exe", "package.msi", "cut-off.exe"}) {
    Process process;
    SetLastError(0);
    // A bad format shows both as the returned SE_ERR_BAD_FORMAT and as the last error.
    EXPECT_EQ(ShellExecuteEx(L"open", dir.Windows(name), L"/S", L"", SW_SHOWNORMAL, process), SE_ERR_BAD_FORMAT)
        << name;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << name;
    EXPECT_FALSE(process.IsValid()) << name;
  }
}

}  // namespace
}  // namespace platform
