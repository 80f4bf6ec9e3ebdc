#include "platform/fs/path_map.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/fs/last_error.h"
#include "platform/fs/short_name.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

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
      {L"Z:\\NoSuchTop\\A.txt", "/NoSuchTop/A.txt"},  // names that exist nowhere keep their case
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

// A Windows root laid out as Wine lays out a prefix, with a few programs.
class PathMapOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"windows/system32/notepad.exe", "windows/system32/msiexec.exe",
                             "Program Files/Demo/demo.exe", "names/readme file.TXT", "Both/Case/x", "Both/case/y"}) {
      vztest::WriteBytes(Host(file), "MZ");
    }
    std::filesystem::create_directories(Host("users/Public/Documents"));
    std::filesystem::create_directories(Host("Program Files/Demonstration Tool"));
    SetWindowsRoot(root_.Host("windows"));
  }
  void TearDown() override { SetWindowsRoot({}); }
  std::string Host(const std::string& underDriveC) const { return root_.Host("windows/drive_c/" + underDriveC); }

  vztest::TempDir root_;
};

TEST_F(PathMapOnDiskTest, PartsAreFoundWithoutRegardToCaseOrByShortNameAsWineFindsThem) {
  // The Windows root's own host path in capitals: the Z: drive is matched the same way.
  const std::wstring rootInCapitals = text::ToUpper(FromHostPath(root_.Host()));
  struct Case {
    std::wstring windows;
    std::string host;  // under drive_c
  };
  const Case cases[] = {
      {L"C:\\Windows\\System32\\notepad.exe", "windows/system32/notepad.exe"},
      {L"C:\\Windows\\SYSTEM32\\MsiExec.exe", "windows/system32/msiexec.exe"},
      {L"C:\\Users\\Public", "users/Public"},
      {L"c:\\program files\\demo\\DEMO.EXE", "Program Files/Demo/demo.exe"},
      {L"C:\\USERS\\PUBLIC\\documents\\", "users/Public/Documents/"},
      // Wine's short names: four characters, '~', three of a hash; any case.
      {L"C:\\PROG~FBU\\Demo\\demo.exe", "Program Files/Demo/demo.exe"},
      {L"c:\\prog~fbu\\DEMO~1AQ", "Program Files/Demonstration Tool"},
      {L"C:\\names\\READ~GOE.TXT", "names/readme file.TXT"},
      // Wine answers no "~1" names.
      {L"C:\\PROGRA~1\\Demo", "PROGRA~1/Demo"},
      // An exact name wins over one that differs only in case.
      {L"C:\\both\\Case\\x", "Both/Case/x"},
      {L"C:\\both\\case\\y", "Both/case/y"},
      // From the first part that names nothing, the parts keep their spelling, also where a lower folder would
      // match again.
      {L"C:\\PROGRAM FILES\\Demo\\New Folder\\A.txt", "Program Files/Demo/New Folder/A.txt"},
      {L"C:\\Missing\\users\\PUBLIC", "Missing/users/PUBLIC"},
      {L"C:\\windows\\system32\\NOTEPAD.EXE\\x", "windows/system32/notepad.exe/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHostPath(c.windows).value_or("<none>"), Host(c.host)) << c.host;
  }
  EXPECT_EQ(ToHostPath(rootInCapitals + L"\\WINDOWS\\DRIVE_C\\users\\public").value_or("<none>"),
            Host("users/Public"));
  EXPECT_TRUE(PathFileExists(L"c:\\program files\\demo\\DEMO.EXE"));
  EXPECT_TRUE(IsDirectory(L"C:\\Users\\Public"));
  EXPECT_EQ(SpellingOnDisk(L"c:\\prog~fbu/demo\\.\\NEW.TXT"), L"C:\\Program Files\\Demo\\NEW.TXT");
  EXPECT_EQ(SpellingOnDisk(L"c:\\Users\\public\\"), L"C:\\users\\Public\\");
}

// A folder is looked through only for a part it holds no exact entry for: each time the folder is opened to be
// listed, inotify tells.
TEST_F(PathMapOnDiskTest, AFolderIsListedOnlyForAPartItHasNoExactEntryFor) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, Host("").c_str(), IN_OPEN), 0);
  ASSERT_GE(inotify_add_watch(watch, Host("Program Files/Demo").c_str(), IN_OPEN), 0);
  const auto listings = [watch] {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
        const inotify_event* event = reinterpret_cast<inotify_event*>(at);
        if ((event->mask & IN_ISDIR) && event->len == 0) ++count;  // the watched folder itself, not an entry of it
      }
    }
    return count;
  };
  struct Case {
    std::wstring windows;
    int listings;  // of drive_c and Demo together
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Demo\\demo.exe", 0},
      {L"C:\\Program Files\\Demo\\", 0},
      {L"C:\\Program Files\\Demo\\missing.exe", 1},  // Demo, for a name in another case
      {L"C:\\Program Files\\Demo\\DEMO.EXE", 1},
      {L"C:\\PROGRAM FILES\\Demo\\demo.exe", 1},  // drive_c only
      {L"C:\\program files\\demo\\demo.exe", 1},  // drive_c, then Program Files, which is not watched
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ToHostPath(c.windows).has_value());
    EXPECT_EQ(listings(), c.listings) << text::WideToUtf8(c.windows);
  }
  ::close(watch);
}

// What is created lands in the folders that exist, whatever case the path gives them; only new parts take it.
TEST_F(PathMapOnDiskTest, CreationMatchesExistingPartsAndSpellsOnlyNewOnes) {
  EXPECT_EQ(SHCreateDirectoryEx(L"c:\\PROGRAM FILES\\demo\\Logs\\Today"), ERROR_SUCCESS);
  EXPECT_TRUE(CreateDirectory(L"C:\\USERS\\public\\NewOne"));
  ASSERT_TRUE(File::Open(L"C:\\program files\\DEMO\\logs\\TODAY\\A.txt", Access::Write, Disposition::CreateAlways));
  EXPECT_TRUE(ReplaceFileAtomically(L"C:\\PROG~FBU\\Demo\\Settings.INI", "[a]"));
  EXPECT_TRUE(MoveFileEx(L"c:\\NAMES\\README FILE.txt", L"C:\\Names\\Moved.txt", 0));

  EXPECT_TRUE(vztest::Exists(Host("Program Files/Demo/Logs/Today/A.txt")));
  EXPECT_TRUE(vztest::Exists(Host("users/Public/NewOne")));
  EXPECT_EQ(vztest::ReadBytes(Host("Program Files/Demo/Settings.INI")), "[a]");
  EXPECT_TRUE(vztest::Exists(Host("names/Moved.txt")));
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(Host(""))) top.push_back(entry.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"Both", "Program Files", "names", "users", "windows"}));
}

}  // namespace
}  // namespace platform::fs
