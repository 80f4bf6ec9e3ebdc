#include "platform/fs/path_map.h"

#include <gtest/gtest.h>
#include <unistd.h>


#include "platform/fs/last_error.h"
#include "testing/scoped_env.h"

namespace platform::fs {
namespace {

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowsRoot("/wr/");
    SetDriveFolder(L'd', "/mnt/d");
  }
  void TearDown() override {
    SetWindowsRoot({});
    SetDriveFolder(L'D', {});
    SetModuleFileNameForTesting({});
  }
};

TEST_F(PathMapTest, MapsWindowsPathsToHostPaths) {
  struct Case {
    std::wstring windows;
    std::string host;
  };
  const Case cases[] = {
      {L"Z:\\opt\\vovozad\\vovozad", "/opt/vovozad/vovozad"},
      {L"z:/opt//x", "/opt/x"},
      {L"Z:\\", "/"},
      {L"Z:\\Tmp\\A.txt", "/Tmp/A.txt"},  // no case folding
      {L"C:\\Users\\a", "/wr/drive_c/Users/a"},
      {L"c:\\", "/wr/drive_c/"},
      {L"C:\\..\\..\\system.reg", "/wr/drive_c/system.reg"},  // never above the drive
      {L"Z:\\a\\.\\b\\..\\c\\", "/a/c/"},
      {L"D:\\dl\\x.exe", "/mnt/d/dl/x.exe"},
      {L"\\etc\\hosts", "/etc/hosts"},  // the current drive is Z:
      {L"data\\zedarov\\x.dat", "data/zedarov/x.dat"},
      {L"..\\up", "../up"},
      {L"Z:\\中文\\é", "/\xE4\xB8\xAD\xE6\x96\x87/\xC3\xA9"},
      {L"\\\\?\\C:\\long", "/wr/drive_c/long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHostPath(c.windows).value_or("<none>"), c.host) << c.host;
  }
}

TEST_F(PathMapTest, RefusesPathsThatNameNothingHere) {
  struct Case {
    std::wstring windows;
    std::uint32_t error;
  };
  const Case cases[] = {
      {L"", ERROR_PATH_NOT_FOUND},
      {L"Q:\\x", ERROR_PATH_NOT_FOUND},  // unmapped drive
      {L"\\\\server\\share\\x", ERROR_PATH_NOT_FOUND},
      {std::wstring(L"Z:\\a\0b", 6), ERROR_INVALID_NAME},
      {L"Z:\\a?.txt", ERROR_INVALID_NAME},
      {L"C:\\x*", ERROR_INVALID_NAME},
      {L"Z:\\a:stream", ERROR_INVALID_NAME},
      {L"rel\\a|b", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(ToHostPath(c.windows).has_value());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(PathMapTest, HostPathsTurnIntoTheZDrive) {
  EXPECT_EQ(FromHostPath("/opt/vovozad/vovozad"), L"Z:\\opt\\vovozad\\vovozad");
  EXPECT_EQ(FromHostPath("/"), L"Z:\\");
  EXPECT_EQ(FromHostPath("//a//b/"), L"Z:\\a\\b\\");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(ToHostPath(FromHostPath("rel/x")).value(), std::string(cwd == std::string("/") ? "" : cwd) + "/rel/x");
  const std::string chinese = "/tmp/\xE4\xB8\xAD \xE6\x96\x87";
  EXPECT_EQ(ToHostPath(FromHostPath(chinese)).value(), chinese);
}

TEST_F(PathMapTest, ModuleFileNameIsWindowsFormWithinMaxPath) {
  SetModuleFileNameForTesting("/opt/vovozad/vovozad");
  EXPECT_EQ(GetModuleFileName(), L"Z:\\opt\\vovozad\\vovozad");

  // "Z:" plus the host path: 259 characters fit a MAX_PATH buffer with the terminator, 260 do not.
  SetModuleFileNameForTesting("/" + std::string(256, 'a'));
  EXPECT_EQ(GetModuleFileName().size(), 259u);
  SetModuleFileNameForTesting("/" + std::string(257, 'a'));
  SetLastError(0);
  EXPECT_EQ(GetModuleFileName(), L"");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  SetModuleFileNameForTesting({});
  const std::wstring real = GetModuleFileName();
  EXPECT_TRUE(real.starts_with(L"Z:\\"));
  EXPECT_TRUE(real.ends_with(L"\\platform_fs_test")) << real.size();
}

TEST_F(PathMapTest, WindowsRootComesFromSettingEnvironmentOrDataHome) {
  EXPECT_EQ(ToHostPath(GetSystemDirectory()).value(), "/wr/drive_c/windows/system32");
  SetWindowsRoot({});
  {
    vztest::ScopedEnv root("VZ_WINDOWS_ROOT", "/env/root");
    EXPECT_EQ(GetWindowsRoot(), "/env/root");
  }
  vztest::ScopedEnv root("VZ_WINDOWS_ROOT", std::nullopt);
  vztest::ScopedEnv home("HOME", "/home/u");
  {
    vztest::ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(GetWindowsRoot(), "/data/vovozad/windows");
  }
  vztest::ScopedEnv data("XDG_DATA_HOME", "relative");  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(GetWindowsRoot(), "/home/u/.local/share/vovozad/windows");
}

}  // namespace
}  // namespace platform::fs
