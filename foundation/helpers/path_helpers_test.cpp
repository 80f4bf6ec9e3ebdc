/*
 * Checks the path helpers against a table of path texts, a temporary folder on the host disk and a
 * fake program folder. TempDir gives each test file a Windows-form name for the code under test
 * and a host name for reading it back with std::filesystem. FakeProgramFolder makes the module
 * path point into a folder of its own. GetExeDir and LoadUpdateListText then build on that folder.
 */
#include "foundation/helpers/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path_map.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

TEST(PathPieces, CutAtTheRightSeparator) {
  struct Row {
    std::wstring path, fileName, directory, extension, withoutLast;
  };
  // Columns: input, file name, directory, extension and RemoveLastPathComponent result. The '/'
  // rows show that the file name and directory take '/' but the cut does not, so "C:/a/b.tar.gz"
  // cuts to empty and "C:\a/b.exe" to "C:".
  const Row rows[] = {
      {L"C:\\a\\b.txt", L"b.txt", L"C:\\a\\", L"txt", L"C:\\a"},
      {L"C:\\setup.files\\install", L"install", L"C:\\setup.files\\", L"install", L"C:\\setup.files"},
      {L"C:/a/b.tar.gz", L"b.tar.gz", L"C:/a/", L"gz", L""},
      {L"C:\\a/b.exe", L"b.exe", L"C:\\", L"exe", L"C:"},
      {L"name", L"name", L"", L"name", L""},
      {L"C:\\dir\\", L"", L"C:\\dir\\", L"", L"C:\\dir"},
      {L"", L"", L"", L"", L""},
  };
  for (const Row& row : rows) {
    // The row number is the pointer difference, so a failing expectation names its row.
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    EXPECT_EQ(GetFileNameFromPath(row.path), row.fileName);
    EXPECT_EQ(GetDirectoryFromPath(row.path), row.directory);
    EXPECT_EQ(GetFileExtension(row.path), row.extension);
    std::wstring cut = row.path;
    RemoveLastPathComponent(cut);
    EXPECT_EQ(cut, row.withoutLast);
  }
  EXPECT_EQ(GetFileNameFromPath(L"a/b/c"), L"c");
}

TEST(AppendTrailingBackslash, AddsOneUnlessASeparatorEndsTheText) {
  const std::pair<std::wstring, std::wstring> rows[] = {
      {L"", L"\\"}, {L"C:\\a", L"C:\\a\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"C:/a/", L"C:/a/"}};
  for (const auto& [in, out] : rows) {
    std::wstring path = in;
    AppendTrailingBackslash(path);
    EXPECT_EQ(path, out);
  }
}

TEST(CreateDirectoryRecursive, MakesMissingLevelsAndAcceptsWhatExists) {
  vztest::TempDir dir;
  EXPECT_TRUE(CreateDirectoryRecursive(dir.Windows("a\\b\\c")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Host("a/b/c")));
  EXPECT_TRUE(CreateDirectoryRecursive(dir.Windows("a\\b")));

  vztest::WriteBytes(dir.Host("file"), "x");
  // A plain file counts as existing and gives true, but nothing can be made below it, so the next
  // call is false.
  EXPECT_TRUE(CreateDirectoryRecursive(dir.Windows("file")));
  EXPECT_FALSE(CreateDirectoryRecursive(dir.Windows("file\\below")));
  // The walk up from an unmapped drive ends at "Q:", which has no '\' and cannot be made, so the
  // result is false.
  EXPECT_FALSE(CreateDirectoryRecursive(L"Q:\\unmapped\\drive"));
}

TEST(ProgramFolder, ComesFromTheModulePath) {
  vztest::FakeProgramFolder program;
  std::wstring folder = program.ProgramFolder();
  EXPECT_EQ(GetModuleFilePath(), folder + L"vovozad");
  EXPECT_EQ(GetExeFolder(), folder);
  // GetExeDir drops exactly the one trailing '\' that GetExeFolder keeps.
  EXPECT_EQ(GetExeDir(), folder.substr(0, folder.size() - 1));
  EXPECT_EQ(GetSystemDirectoryPath(), platform::fs::GetSystemDirectory() + L"\\");
}

TEST(GetFileVersion, GivesZerosForAFileWithoutAVersionResource) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("plain.exe"), "MZ not really a program");
  // Both outputs start at 7, so the test sees that the failing call wrote the zeros itself.
  std::uint32_t ms = 7, ls = 7;
  EXPECT_FALSE(GetFileVersion(dir.Windows("plain.exe"), ms, ls));
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(ls, 0u);
}

TEST(LoadUpdateListText, GivesTheCompactTextOfTheListBesideTheProgram) {
  vztest::FakeProgramFolder program;
  std::wstring text = L"unchanged";
  // No file yet gives false, and text keeps its value through this failure and the next.
  EXPECT_FALSE(LoadUpdateListText(text));

  vztest::WriteBytes(program.ProgramHost("data/zedarov/updatelist.dat"), "not json");
  EXPECT_FALSE(LoadUpdateListText(text));
  EXPECT_EQ(text, L"unchanged");

  // The input has spaces and unsorted keys; the expected compact text has sorted keys, no spaces
  // and '/' written as "\/".
  vztest::WriteBytes(program.ProgramHost("data/zedarov/updatelist.dat"), "\xEF\xBB\xBF{\"b\":\"x/y\", \"a\":[1, 2]}");
  ASSERT_TRUE(LoadUpdateListText(text));
  EXPECT_EQ(text, L"{\"a\":[1,2],\"b\":\"x\\/y\"}");
}

}  // namespace
