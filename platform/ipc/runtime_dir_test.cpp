/*
 * Tests RuntimeDirectory and RuntimeFilePath inside the fixture's folders, where runtime_ is the
 * folder the calls are expected to pick. One test clears VZ_RUNTIME_DIR to exercise the session
 * and /tmp candidates, restoring XDG_RUNTIME_DIR afterwards.
 */
#include "platform/ipc/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ipc/ipc_test_fixture.h"

namespace platform::ipc {
namespace {

using RuntimeDirTest = RuntimeFolderTest;

// Permission bits only, so the result compares directly with 0700.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST_F(RuntimeDirTest, CreatesAPrivateFolderAndTightensALooseOne) {
  EXPECT_EQ(RuntimeDirectory(), runtime_);
  EXPECT_EQ(ModeOf(runtime_), 0700u);
  // Loosening the folder by hand checks that the next call tightens it back to 0700.
  chmod(runtime_.c_str(), 0755);
  EXPECT_EQ(RuntimeDirectory(), runtime_);
  EXPECT_EQ(ModeOf(runtime_), 0700u);
}

TEST_F(RuntimeDirTest, RefusesASymlinkedFolder) {
  std::filesystem::create_directory(folder_ + "/elsewhere");
  // lstat sees the link itself rather than a directory, so the folder is refused and both calls
  // give an empty path.
  std::filesystem::create_directory_symlink(folder_ + "/elsewhere", runtime_);
  EXPECT_EQ(RuntimeDirectory(), "");
  EXPECT_EQ(RuntimeFilePath("x"), "");
}

// A session folder that is missing (su, containers) must not leave the program without any meeting place.
TEST_F(RuntimeDirTest, FallsBackWhenTheSessionFolderCannotBeHad) {
  const std::string fallback = "/tmp/vovozad-" + std::to_string(getuid());
  const bool fallbackExisted = std::filesystem::exists(fallback);
  const char* session = std::getenv("XDG_RUNTIME_DIR");
  const std::string sessionBefore = session ? session : "";
  unsetenv("VZ_RUNTIME_DIR");
  // mkdir of <this>/vovozad fails with ENOENT because the parent is missing, so the next
  // candidate, /tmp/vovozad-<uid>, is taken.
  setenv("XDG_RUNTIME_DIR", (folder_ + "/no-such-session").c_str(), 1);
  EXPECT_EQ(RuntimeDirectory(), fallback);
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  EXPECT_EQ(RuntimeDirectory(), folder_ + "/vovozad");
  if (session) {
    setenv("XDG_RUNTIME_DIR", sessionBefore.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::error_code ignored;
  // filesystem::remove deletes only an empty directory; the error code swallows the failure when
  // something stayed in it.
  if (!fallbackExisted) std::filesystem::remove(fallback, ignored);  // only when it was ours and stayed empty
}

TEST_F(RuntimeDirTest, FileNamesMustBePlain) {
  EXPECT_EQ(RuntimeFilePath("pipe-a.sock"), runtime_ + "/pipe-a.sock");
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) EXPECT_EQ(RuntimeFilePath(bad), "") << bad;
}

}  // namespace
}  // namespace platform::ipc
