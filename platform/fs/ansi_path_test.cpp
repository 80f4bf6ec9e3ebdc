/*
 * Tests the narrow-path calls against a temporary folder. They check that names spelled in code
 * page 936 reach files stored under UTF-8 names, and that a character the code page lacks becomes
 * '?' and finds no file, not even one literally named '?'. They also check how fopen modes map to
 * errno values, that status and removal never follow links, and that listings convert names back
 * to code page 936.
 */
#include "platform/fs/ansi_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

// Each test gets its own temporary folder: `Ansi` spells a path inside it as the narrow calls
// receive it, and `H` gives the host path used to set files up through std::filesystem.
class AnsiPathTest : public ::testing::Test {
 protected:
  // The folder's path in code page 936, as the program's narrow calls hold it.
  std::string Ansi(std::string_view relativeUtf8) const {
    // Converting UTF-8 to wide and then to code page 936 is what turns U+1F600 into '?', so the
    // emoji cases below get the same narrow path the program would hold.
    return text::WideToAnsi(dir_.Windows("")) + "\\" + text::WideToAnsi(text::Utf8ToWide(relativeUtf8));
  }
  std::string H(std::string_view relative) const { return dir_.Host(relative); }

  vztest::TempDir dir_;
};

TEST_F(AnsiPathTest, OpensCodePage936NamesAndNothingForWhatItLacks) {
  vztest::WriteBytes(H("\xE4\xB8\xAD\xE6\x96\x87.png"), "png");  // 中文.png
  UniqueStdioFile file;
  // The name is written here as raw code page 936 bytes, not built through Ansi(), so the decoding
  // of those bytes is tested directly; fread of 8 then returns 3, the length of "png".
  ASSERT_EQ(FopenAnsi(file, text::WideToAnsi(dir_.Windows("")) + "\\\xD6\xD0\xCE\xC4.png", "rb"), 0);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 3u);

  // U+1F600 has no code page 936 form: its '?' must not find a file that happens to be named with one.
  vztest::WriteBytes(H("\xF0\x9F\x98\x80.png"), "emoji");
  vztest::WriteBytes(H("?.png"), "question");
  EXPECT_EQ(FopenAnsi(file, Ansi("\xF0\x9F\x98\x80.png"), "rb"), ENOENT);
  // A failed open leaves the handle null.
  EXPECT_EQ(file, nullptr);
  FileInfo info;
  EXPECT_EQ(StatAnsi(Ansi("\xF0\x9F\x98\x80.png"), info), -1);
  EXPECT_EQ(RemoveAnsi(Ansi("\xF0\x9F\x98\x80.png")), -1);
  EXPECT_TRUE(vztest::Exists(H("?.png")));
}

TEST_F(AnsiPathTest, OpenModes) {
  UniqueStdioFile file;
  EXPECT_EQ(FopenAnsi(file, Ansi("missing"), "rb"), ENOENT);
  ASSERT_EQ(FopenAnsi(file, Ansi("new"), "wb"), 0);
  std::fputs("abc", file.get());
  file.reset();
  ASSERT_EQ(FopenAnsi(file, Ansi("new"), "ab"), 0);
  std::fputs("d", file.get());
  file.reset();
  EXPECT_EQ(vztest::ReadBytes(H("new")), "abcd");
  // With only owner read permission, "r+b" is refused with EACCES while "rb" would still open.
  stdfs::permissions(H("new"), stdfs::perms::owner_read);
  EXPECT_EQ(FopenAnsi(file, Ansi("new"), "r+b"), EACCES);
  EXPECT_EQ(FopenAnsi(file, Ansi("new"), "x"), EINVAL);
  stdfs::create_directory(H("dir"));
  EXPECT_EQ(FopenAnsi(file, Ansi("dir"), "rb"), EACCES);
}

TEST_F(AnsiPathTest, StatusAndRemovalNeverFollowLinks) {
  stdfs::create_directories(H("target/inner"));
  stdfs::create_directory_symlink(H("target"), H("link"));
  vztest::WriteBytes(H("file"), "123");
  vztest::WriteBytes(H("ro"), "1");
  stdfs::permissions(H("ro"), stdfs::perms::owner_read);
  stdfs::create_directory(H("empty"));

  struct Case {
    const char* name;
    bool directory, regular, link;
  };
  // A link to a folder reports only isSymbolicLink, because status is taken of the link itself.
  const Case cases[] = {{"target", true, false, false}, {"link", false, false, true}, {"file", false, true, false}};
  for (const auto& c : cases) {
    FileInfo info;
    ASSERT_EQ(StatAnsi(Ansi(c.name), info), 0) << c.name;
    EXPECT_EQ(info.isDirectory, c.directory) << c.name;
    EXPECT_EQ(info.isRegularFile, c.regular) << c.name;
    EXPECT_EQ(info.isSymbolicLink, c.link) << c.name;
  }

  EXPECT_EQ(RemoveAnsi(Ansi("target")), -1);  // a folder is not a file
  EXPECT_EQ(RemoveAnsi(Ansi("ro")), -1);
  // errno is read straight after the failing call so no later call can overwrite it.
  EXPECT_EQ(errno, EACCES);
  // Clearing the read-only attribute is what lets the next RemoveAnsi succeed.
  ASSERT_TRUE(SetFileAttributesAnsi(Ansi("ro"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(RemoveAnsi(Ansi("ro")), 0);
  EXPECT_EQ(RemoveAnsi(Ansi("file")), 0);
  EXPECT_EQ(RemoveDirectoryAnsi(Ansi("target")), -1);  // not empty
  EXPECT_EQ(RemoveDirectoryAnsi(Ansi("link")), -1);    // a link is not a folder
  EXPECT_EQ(RemoveDirectoryAnsi(Ansi("empty")), 0);
  // "inner" still exists, so neither the link nor the non-empty folder was removed.
  EXPECT_TRUE(vztest::Exists(H("target/inner")));
}

TEST_F(AnsiPathTest, ListsNamesInCodePage936) {
  vztest::WriteBytes(H("l/\xE4\xB8\xAD"), "");
  vztest::WriteBytes(H("l/\xF0\x9F\x98\x80"), "");
  std::vector<AnsiDirEntry> entries;
  ASSERT_TRUE(ListDirectoryAnsi(Ansi("l"), entries));
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  // Listing order is unspecified, so the names are sorted; std::string compares bytes as unsigned
  // char, so "?" (0x3F) comes before the byte 0xD6.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"?", "\xD6\xD0"}));
}

}  // namespace
}  // namespace platform::fs
