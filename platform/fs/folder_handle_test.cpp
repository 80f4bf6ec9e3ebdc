// Folder handles over a real tree with real links: what they refuse to walk through, and that a folder swapped for
// a link after it was opened is never followed.
#include "platform/fs/folder_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

class FolderHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vztest::WriteBytes(Host("windows/system32/kernel32.dll"), "MZ");
    vztest::WriteBytes(Host("App/sub/b.log"), "leftover");
    vztest::WriteBytes(outside_.Host("home/someone/notes.txt"), "keep me");
    vztest::WriteBytes(outside_.Host("b.log"), "keep me");
    stdfs::create_directory_symlink(outside_.path(), Host("Lnk"));
    stdfs::create_directory_symlink("windows", Host("Alias"));  // a relative link, inside the drive
    SetWindowsRoot(root_.Host("windows"));
  }
  void TearDown() override { SetWindowsRoot({}); }
  std::string Host(const std::string& underDriveC) const { return root_.Host("windows/drive_c/" + underDriveC); }

  vztest::TempDir root_;
  vztest::TempDir outside_;
};

TEST_F(FolderHandleTest, OpensOnlyARealFolderWithNoLinkFromTheDriveDown) {
  struct Case {
    std::wstring path;
    std::uint32_t error;  // ERROR_SUCCESS: opens
  };
  const Case cases[] = {
      {L"C:\\windows\\system32", ERROR_SUCCESS},
      {L"c:\\WINDOWS\\System32\\", ERROR_SUCCESS},  // parts matched as the path mapping matches them
      {L"C:\\", ERROR_SUCCESS},
      {L"C:\\Lnk", ERROR_STOPPED_ON_SYMLINK},
      {L"C:\\Lnk\\home\\someone", ERROR_STOPPED_ON_SYMLINK},
      {L"C:\\lnk\\HOME", ERROR_STOPPED_ON_SYMLINK},
      {L"C:\\Alias\\system32", ERROR_STOPPED_ON_SYMLINK},
      {L"C:\\windows\\system32\\kernel32.dll", ERROR_DIRECTORY},
      {L"C:\\windows\\system32\\kernel32.dll\\x", ERROR_DIRECTORY},
      {L"C:\\Missing\\x", ERROR_PATH_NOT_FOUND},
      {L"relative\\x", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(12345);
    const FolderHandle folder = FolderHandle::Open(c.path);
    EXPECT_EQ(folder.IsValid(), c.error == ERROR_SUCCESS) << text::WideToUtf8(c.path);
    EXPECT_EQ(GetLastError(), c.error) << text::WideToUtf8(c.path);
  }
  const FolderHandle drive = FolderHandle::Open(L"C:\\");
  ASSERT_TRUE(drive);
  EXPECT_FALSE(drive.OpenFolder(L"Alias"));
  EXPECT_EQ(GetLastError(), ERROR_STOPPED_ON_SYMLINK);
  for (const wchar_t* name : {L"..", L".", L"App\\sub", L"App/sub", L""}) {
    EXPECT_FALSE(drive.OpenFolder(name));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

// The folder is held, not its path: once it is replaced by a link to another tree, what is done through the handle
// still happens in the folder that was opened, wherever it now is, and never in the link's tree.
TEST_F(FolderHandleTest, AFolderSwappedForALinkAfterOpeningIsNeverFollowed) {
  const FolderHandle app = FolderHandle::Open(L"C:\\App");
  const FolderHandle sub = FolderHandle::Open(L"C:\\App\\sub");
  ASSERT_TRUE(app);
  ASSERT_TRUE(sub);
  stdfs::rename(Host("App/sub"), Host("App/moved"));
  stdfs::create_directory_symlink(outside_.path(), Host("App/sub"));

  FileInfo info;
  ASSERT_TRUE(sub.GetInfo(L"b.log", info));
  EXPECT_TRUE(info.isRegularFile);
  EXPECT_TRUE(sub.DeleteFile(L"b.log"));
  EXPECT_FALSE(vztest::Exists(Host("App/moved/b.log")));
  EXPECT_EQ(vztest::ReadBytes(outside_.Host("b.log")), "keep me");

  // Through the folder above, the new name is the link itself: never entered, never removed as a folder, and its
  // target's permissions never changed.
  EXPECT_FALSE(app.OpenFolder(L"sub"));
  EXPECT_EQ(GetLastError(), ERROR_STOPPED_ON_SYMLINK);
  EXPECT_FALSE(app.RemoveFolder(L"sub"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  const auto before = stdfs::status(outside_.path()).permissions();
  EXPECT_FALSE(app.SetAttributes(L"sub", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(stdfs::status(outside_.path()).permissions(), before);
  ASSERT_TRUE(app.GetInfo(L"SUB", info));
  EXPECT_TRUE(info.isSymbolicLink);
  // Deleting the name removes the link alone.
  EXPECT_TRUE(app.DeleteFile(L"sub"));
  EXPECT_FALSE(vztest::Exists(Host("App/sub")));
  EXPECT_EQ(vztest::ReadBytes(outside_.Host("b.log")), "keep me");
  EXPECT_TRUE(app.RemoveFolder(L"Moved"));
  EXPECT_FALSE(vztest::Exists(Host("App/moved")));
}

TEST_F(FolderHandleTest, DeletesAndRemovesWithWindowsMeanings) {
  vztest::WriteBytes(Host("App/ro.dat"), "x");
  stdfs::permissions(Host("App/ro.dat"), stdfs::perms(0444));
  const FolderHandle app = FolderHandle::Open(L"C:\\app");
  ASSERT_TRUE(app);
  EXPECT_FALSE(app.DeleteFile(L"ro.dat"));  // read-only, as Windows refuses it even to administrators
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(app.SetAttributes(L"RO.DAT", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(app.DeleteFile(L"ro.dat"));
  EXPECT_FALSE(app.DeleteFile(L"sub"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(app.RemoveFolder(L"sub"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(app.DeleteFile(L"gone"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::vector<DirEntry> entries;
  ASSERT_TRUE(app.List(entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, L"sub");
  EXPECT_TRUE(entries[0].info.isDirectory);
}

}  // namespace
}  // namespace platform::fs
