/*
 * Runs each call in fs.h against a fresh temporary tree and checks both the result and the
 * thread's last error. The fixture reaches the same relative name in two forms: W gives the
 * Windows path under test and H gives the host path used to set up and inspect files. The tests
 * cover name attributes with links left unfollowed, read-only handling, creating and removing
 * folders, moves with and without replacing or copying, plain and selective listings, atomic
 * replaces and the private temp folder. The last test uses FakeProgramFolder without the fixture
 * to check where system and temp paths lead.
 */
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <filesystem>

#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  std::wstring W(std::string_view relative) const { return dir_.Windows(relative); }
  std::string H(std::string_view relative) const { return dir_.Host(relative); }
  // Leaves only owner read (0400), which GetFileAttributes reports as read-only.
  void ReadOnly(std::string_view relative) const { stdfs::permissions(H(relative), stdfs::perms::owner_read); }

  vztest::TempDir dir_;
};

TEST_F(FsTest, AttributesDescribeTheNameItself) {
  vztest::WriteBytes(H("file"), "x");
  vztest::WriteBytes(H("ro"), "x");
  ReadOnly("ro");
  vztest::WriteBytes(H(".hidden"), "x");
  stdfs::create_directory(H("folder"));
  stdfs::create_directory_symlink(H("folder"), H("folder-link"));
  stdfs::create_symlink(H("nowhere"), H("dangling"));
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t error;
  };
  // The last two rows tell a missing name (ERROR_FILE_NOT_FOUND) apart from a name under a missing
  // folder (ERROR_PATH_NOT_FOUND).
  const Case cases[] = {
      {"file", FILE_ATTRIBUTE_NORMAL, 0},
      {"ro", FILE_ATTRIBUTE_READONLY, 0},
      {".hidden", FILE_ATTRIBUTE_HIDDEN, 0},
      {"folder", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"folder-link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
      {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, 0},
      {"missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"missing/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Resetting to 0 shows that a success leaves the last error untouched, since the expected
    // error for those rows is 0.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes(W(c.name)), c.attributes) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A dangling link still exists as a name, because it is never followed.
  EXPECT_TRUE(PathFileExists(W("dangling")));
  EXPECT_TRUE(IsDirectory(W("folder")));
  EXPECT_FALSE(IsDirectory(W("file")));
}

TEST_F(FsTest, ReadOnlyFilesResistDeletionUntilCleared) {
  vztest::WriteBytes(H("f"), "x");
  // SetFileAttributes clears the write bits, and DeleteFile then refuses the file as Windows
  // would.
  ASSERT_TRUE(SetFileAttributes(W("f"), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFile(W("f")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributes(W("f"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(W("f")), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFile(W("f")));
  EXPECT_FALSE(vztest::Exists(H("f")));
}

TEST_F(FsTest, CreatesFolders) {
  EXPECT_TRUE(CreateDirectory(W("one")));
  EXPECT_FALSE(CreateDirectory(W("one")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectory(W("no/two")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_EQ(SHCreateDirectoryEx(W("a/b/c")), ERROR_SUCCESS);
  EXPECT_TRUE(stdfs::is_directory(H("a/b/c")));
  // Backslashes and a trailing separator reach the same folder as "a/b/c", so it already exists.
  EXPECT_EQ(SHCreateDirectoryEx(W("a\\b\\c\\")), ERROR_ALREADY_EXISTS);
  vztest::WriteBytes(H("file"), "x");
  EXPECT_EQ(SHCreateDirectoryEx(W("file")), ERROR_FILE_EXISTS);
  // A file in the middle of the path stops the creation of the deeper levels.
  EXPECT_NE(SHCreateDirectoryEx(W("file/sub")), ERROR_SUCCESS);
}

TEST_F(FsTest, RemovesFoldersAndFilesButNeverThroughLinks) {
  stdfs::create_directories(H("full/inner"));
  stdfs::create_directory(H("empty"));
  stdfs::create_directory(H("target"));
  vztest::WriteBytes(H("target/keep"), "x");
  stdfs::create_directory_symlink(H("target"), H("link"));
  vztest::WriteBytes(H("file"), "x");

  EXPECT_FALSE(RemoveDirectory(W("full")));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectory(W("file")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // A link to a folder is refused as not being a folder, and its target is left alone.
  EXPECT_FALSE(RemoveDirectory(W("link")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(RemoveDirectory(W("empty")));

  // A folder is never removed by DeleteFile, even an empty one.
  EXPECT_FALSE(DeleteFile(W("full")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFile(W("missing")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(DeleteFile(W("link")));  // the link goes, what it points at stays
  EXPECT_TRUE(vztest::Exists(H("target/keep")));
}

TEST_F(FsTest, MovesWithOrWithoutReplacing) {
  vztest::WriteBytes(H("from"), "new");
  vztest::WriteBytes(H("to"), "old");
  stdfs::create_directory(H("folder"));
  EXPECT_FALSE(MoveFileEx(W("from"), W("to"), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(vztest::ReadBytes(H("to")), "old");
  // Replacing is allowed, but a folder target is still refused.
  EXPECT_FALSE(MoveFileEx(W("from"), W("folder"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileEx(W("from"), W("to"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(vztest::ReadBytes(H("to")), "new");
  EXPECT_FALSE(vztest::Exists(H("from")));
  // The earlier move used the name up, so the source is now missing.
  EXPECT_FALSE(MoveFileEx(W("from"), W("x"), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// /dev/shm is likely on another file system. If the first move succeeds because it shares the
// device, the copy branch is skipped, and both ways must end with the bytes at the target and the
// source gone.
TEST_F(FsTest, MovesAcrossFileSystemsOnlyWhenCopyingIsAllowed) {
  std::error_code error;
  if (!stdfs::is_directory("/dev/shm", error)) GTEST_SKIP() << "no second file system here";
  const std::string target = "/dev/shm/vz-move-" + std::to_string(::getpid());
  vztest::WriteBytes(H("from"), "bytes");
  if (!MoveFileEx(W("from"), FromHostPath(target), 0) && GetLastError() == ERROR_NOT_SAME_DEVICE) {
    EXPECT_TRUE(vztest::Exists(H("from")));
    ASSERT_TRUE(MoveFileEx(W("from"), FromHostPath(target), MOVEFILE_COPY_ALLOWED));
  }
  EXPECT_EQ(vztest::ReadBytes(target), "bytes");
  EXPECT_FALSE(vztest::Exists(H("from")));
  // The error_code overload keeps the cleanup from throwing.
  stdfs::remove(target, error);
}

TEST_F(FsTest, ListsAFolderWithoutFollowingLinks) {
  vztest::WriteBytes(H("list/file.txt"), "12345");
  stdfs::create_directory(H("list/sub"));
  vztest::WriteBytes(H("outside/secret"), "x");
  stdfs::create_directory_symlink(H("outside"), H("list/link"));
  stdfs::create_symlink(H("nowhere"), H("list/dangling"));
  // A non-ASCII UTF-8 name must come back as the matching wide name in the table.
  vztest::WriteBytes(H("list/\xE4\xB8\xAD"), "");

  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(W("list"), entries));
  // Listings come in host order, so they are sorted before comparing with the table.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 5u);
  struct Expected {
    std::wstring name;
    bool directory, regular, link;
    std::uint64_t size;
  };
  // Links report no directory flag and size 0 even when they point at a folder, because the target
  // is not read.
  const Expected expected[] = {{L"dangling", false, false, true, 0},
                               {L"file.txt", false, true, false, 5},
                               {L"link", false, false, true, 0},
                               {L"sub", true, false, false, 0},
                               {L"中", false, true, false, 0}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].info.isDirectory, expected[i].directory) << i;
    EXPECT_EQ(entries[i].info.isRegularFile, expected[i].regular) << i;
    EXPECT_EQ(entries[i].info.isSymbolicLink, expected[i].link) << i;
    EXPECT_EQ(entries[i].info.size, expected[i].size) << i;
  }
  // The folder's own path being a link makes the listing fail rather than list the target.
  EXPECT_FALSE(ListDirectory(W("list/link"), entries));  // a link is not entered either
  EXPECT_FALSE(ListDirectory(W("missing"), entries));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The selective listing tells the same types; only the picked names carry their status.
  std::vector<std::string> asked;
  // The callback is asked about every entry; only the two names it picks get a full status.
  ASSERT_TRUE(ListDirectorySelective(W("list"), entries, [&asked](std::string_view name) {
    asked.emplace_back(name);
    return name == "file.txt" || name == "link";
  }));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 5u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].info.isDirectory, expected[i].directory) << i;
    EXPECT_EQ(entries[i].info.isRegularFile, expected[i].regular) << i;
    EXPECT_EQ(entries[i].info.isSymbolicLink, expected[i].link) << i;
    const bool picked = entries[i].name == L"file.txt" || entries[i].name == L"link";
    // Entries that were not picked keep INVALID_FILE_ATTRIBUTES and a zero size.
    EXPECT_EQ(entries[i].info.attributes != INVALID_FILE_ATTRIBUTES, picked) << i;
    EXPECT_EQ(entries[i].info.size, picked ? expected[i].size : 0u) << i;
  }
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_FALSE(ListDirectorySelective(W("list/link"), entries, [](std::string_view) { return true; }));
}

TEST_F(FsTest, ReadsAndReplacesWholeFiles) {
  // The explicit length keeps the embedded NUL. The NUL, 0xFF and CR LF bytes show that the
  // content passes through with no text conversion.
  const std::string bytes("a\0b\xFF\r\n", 6);
  ASSERT_TRUE(ReplaceFileAtomically(W("f.dat"), bytes));
  std::string read;
  ASSERT_TRUE(ReadWholeFile(W("f.dat"), read));
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(ReplaceFileAtomically(W("empty.dat"), ""));
  EXPECT_EQ(vztest::ReadBytes(H("empty.dat")), "");

  EXPECT_FALSE(ReadWholeFile(W("missing"), read));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(read.empty());
}

TEST_F(FsTest, ReplacingSwapsTheWholeFileAndKeepsItsMode) {
  vztest::WriteBytes(H("f"), "old content");
  stdfs::permissions(H("f"), stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  // A reader that opened the old file keeps seeing it whole: the new bytes arrive as a new file, never in place.
  File reader = File::Open(W("f"), Access::Read, Disposition::OpenExisting);
  // The reader holds the old file open. The replace makes a new file under the name, so the reader
  // keeps reading the old bytes.
  ASSERT_TRUE(reader);
  ASSERT_TRUE(ReplaceFileAtomically(W("f"), "new"));
  char buffer[32];
  std::size_t read = 0;
  ASSERT_TRUE(reader.Read(buffer, read));
  EXPECT_EQ(std::string(buffer, read), "old content");
  EXPECT_EQ(vztest::ReadBytes(H("f")), "new");
  // Mode 0640 survives the replace, where the temporary alone would have had mkostemp's mode.
  EXPECT_EQ(stdfs::status(H("f")).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  // Only "f" is left, so the temporary was renamed away rather than left behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(H("")), stdfs::directory_iterator()), 1);  // no leftovers
}

TEST_F(FsTest, FailedReplacesChangeNothing) {
  // A missing folder makes the temporary fail to be created, so the missing folder is not made
  // either.
  EXPECT_FALSE(ReplaceFileAtomically(W("missing/f"), "x"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(vztest::Exists(H("missing")));

  vztest::WriteBytes(H("ro"), "keep");
  ReadOnly("ro");
  EXPECT_FALSE(ReplaceFileAtomically(W("ro"), "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(vztest::ReadBytes(H("ro")), "keep");

  stdfs::create_directory(H("folder"));
  EXPECT_FALSE(ReplaceFileAtomically(W("folder"), "x"));
  // Only "ro" and "folder" remain, so no temporary was left by either refusal.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(H("")), stdfs::directory_iterator()), 2);
}

TEST_F(FsTest, FileInfoAndSize) {
  vztest::WriteBytes(H("f"), "12345");
  FileInfo info;
  ASSERT_TRUE(GetFileInfo(W("f"), info));
  EXPECT_TRUE(info.isRegularFile);
  EXPECT_EQ(info.size, 5u);
  // A plausible lower bound for a file written just now.
  EXPECT_GT(info.modifiedUnixSeconds, 1600000000);
  EXPECT_EQ(GetFileSize(W("f")), 5);
  // An empty relative name is the test folder itself, which is not a regular file, so the result
  // is -1.
  EXPECT_EQ(GetFileSize(W("")), -1);
  EXPECT_EQ(GetFileSize(W("missing")), -1);
}

TEST_F(FsTest, TempFolderIsPrivate) {
  // TMPDIR points into the test folder, and the override is cleared, so the default path is the
  // one under test.
  vztest::ScopedEnv tmpdir("TMPDIR", H(""));
  SetTempFolderForTesting({});
  const std::string expected = H("vovozad-" + std::to_string(::getuid()));
  // Made by someone careless with open permissions first: it is closed before use.
  stdfs::create_directory(expected);
  // perms::all is 0777; GetTempPath must close it to 0700 before returning it.
  stdfs::permissions(expected, stdfs::perms::all);
  const std::wstring temp = GetTempPath();
  EXPECT_EQ(temp, FromHostPath(expected) + L"\\");
  EXPECT_EQ(stdfs::status(expected).permissions() & stdfs::perms::all, stdfs::perms::owner_all);

  // A link in its place is never used.
  stdfs::remove(expected);
  stdfs::create_directory(H("elsewhere"));
  // A link now stands where the folder was. lstat does not see a folder, so the result is empty.
  stdfs::create_directory_symlink(H("elsewhere"), expected);
  EXPECT_EQ(GetTempPath(), L"");
}

// FakeProgramFolder redirects the program file, the system folder and the temp folder into its own
// tree, and writes through them land there.
TEST(FakeProgramFolderTest, RedirectsTheProgramAndTheWindowsRoot) {
  vztest::FakeProgramFolder program;
  EXPECT_EQ(GetModuleFileName(), program.ProgramFolder() + L"vovozad");
  EXPECT_TRUE(ReplaceFileAtomically(GetSystemDirectory() + L"\\msiexec.exe", "x"));
  EXPECT_EQ(vztest::ReadBytes(program.DriveCHost("windows/system32/msiexec.exe")), "x");
  EXPECT_TRUE(ReplaceFileAtomically(GetTempPath() + L"pic.png", "p"));
  EXPECT_EQ(vztest::ReadBytes(program.root().Host("temp/pic.png")), "p");
}

}  // namespace
}  // namespace platform::fs
