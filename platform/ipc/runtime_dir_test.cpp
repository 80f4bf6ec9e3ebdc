#include "platform/ipc/runtime_dir.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/ipc/ipc_test_fixture.h"

namespace platform::ipc {
namespace {

using RuntimeDirTest = RuntimeFolderTest;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST_F(RuntimeDirTest, CreatesAPrivateFolderAndTightensALooseOne) {
  EXPECT_EQ(RuntimeDirectory(), runtime_);
  EXPECT_EQ(ModeOf(runtime_), 0700u);
  chmod(runtime_.c_str(), 0755);
  EXPECT_EQ(RuntimeDirectory(), runtime_);
  EXPECT_EQ(ModeOf(runtime_), 0700u);
}

TEST_F(RuntimeDirTest, RefusesASymlinkedFolder) {
  std::filesystem::create_directory(folder_ + "/elsewhere");
  std::filesystem::create_directory_symlink(folder_ + "/elsewhere", runtime_);
  EXPECT_EQ(RuntimeDirectory(), "");
  EXPECT_EQ(RuntimeFilePath("x"), "");
}

TEST_F(RuntimeDirTest, FileNamesMustBePlain) {
  EXPECT_EQ(RuntimeFilePath("pipe-a.sock"), runtime_ + "/pipe-a.sock");
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) EXPECT_EQ(RuntimeFilePath(bad), "") << bad;
}

}  // namespace
}  // namespace platform::ipc
