/*
 * Tests CSettingData and CreateEmptyFileWithFolders against a fake program folder and temporary
 * directories. The fixture resets the cached path before and after each test, so every test
 * performs its own first lookup. The tests cover the one-time creation of the file, decimal
 * writes, fallback reads and the HRESULT each creation failure produces.
 */
#include "foundation/settings/setting_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/fake_program.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

class SettingDataTest : public testing::Test {
 protected:
  // Without the reset, the path cached by an earlier test's program folder would be reused.
  void SetUp() override { CSettingData::ResetForTesting(); }
  void TearDown() override { CSettingData::ResetForTesting(); }
  vztest::FakeProgramFolder program_;
};

TEST_F(SettingDataTest, FirstUseCreatesTheFolderAndAnEmptyFileAndKeepsThePath) {
  std::wstring path = CSettingData::GetFilePath();
  EXPECT_EQ(path, program_.ProgramFolder() + L"data\\settingdata.ini");
  EXPECT_EQ(vztest::ReadBytes(program_.ProgramHost("data/settingdata.ini")), "");

  // Found once per process: later calls neither look again nor recreate the file.
  std::filesystem::remove_all(program_.ProgramHost("data"));
  EXPECT_EQ(CSettingData::GetFilePath(), path);
  EXPECT_FALSE(std::filesystem::exists(program_.ProgramHost("data")));
}

TEST_F(SettingDataTest, ReadsFallBackToTheCallersDefaultAndWritesDecimal) {
  std::wstring downloadPath = L"D:\\dl\\";
  EXPECT_TRUE(CSettingData::ReadDownloadPath(downloadPath));
  EXPECT_EQ(downloadPath, L"D:\\dl\\");

  // The boundary values 0 and UINT32_MAX check the full decimal range of WriteDword.
  EXPECT_TRUE(CSettingData::WriteDword(kSettingNotifyNeedUpdate, 0));
  EXPECT_TRUE(CSettingData::WriteDword(kSettingInsertControlPanel, 4294967295u));
  EXPECT_EQ(vztest::ReadBytes(program_.ProgramHost("data/settingdata.ini")),
            "[zedarov]\r\nzedarov_notify_needupdate=0\r\nzedarov_insert_control_panel=4294967295\r\n");

  vztest::WriteBytes(program_.ProgramHost("data/settingdata.ini"),
                     "[zedarov]\r\nzedarov_download_path=E:\\\xD6\xD0\\\r\n");
  EXPECT_TRUE(CSettingData::ReadDownloadPath(downloadPath));
  EXPECT_EQ(downloadPath, L"E:\\中\\");

  // A stored empty value is a value: the default is not used.
  vztest::WriteBytes(program_.ProgramHost("data/settingdata.ini"), "[zedarov]\r\nzedarov_download_path=\r\n");
  EXPECT_TRUE(CSettingData::ReadDownloadPath(downloadPath));
  EXPECT_EQ(downloadPath, L"");
}

TEST_F(SettingDataTest, AFileThatCannotBeCreatedLeavesReadsAtTheirDefaultsAndWritesNowhere) {
  // A file named "data" makes folder creation fail, so the path stays empty for the rest of the
  // test.
  vztest::WriteBytes(program_.ProgramHost("data"), "a file where the folder should be");
  EXPECT_EQ(CSettingData::GetFilePath(), L"");
  std::wstring downloadPath = L"D:\\dl\\";
  EXPECT_TRUE(CSettingData::ReadDownloadPath(downloadPath));
  EXPECT_EQ(downloadPath, L"D:\\dl\\");
  EXPECT_FALSE(CSettingData::WriteDword(kSettingNotifyNeedUpdate, 1));
  // The blocking file must be left untouched, which shows the failed write went nowhere.
  EXPECT_EQ(vztest::ReadBytes(program_.ProgramHost("data")), "a file where the folder should be");
}

TEST(CreateEmptyFileWithFolders, GivesZeroOrTheErrorAsAStatusCode) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("existing/file.ini"), "keep");
  struct Row {
    std::wstring path;
    std::uint32_t status;
  };
  const Row rows[] = {
      {dir.Windows("a\\b\\c\\new.ini"), 0},
      {dir.Windows("existing\\second.ini"), 0},
      {dir.Windows("existing\\file.ini"), 0x80070050u},  // ERROR_FILE_EXISTS
      {L"no-separator.ini", 0x80070057u},                 // E_INVALIDARG
  };
  for (const Row& row : rows) {
    // Streaming the row index names the failing row in the test output.
    EXPECT_EQ(static_cast<std::uint32_t>(CreateEmptyFileWithFolders(row.path)), row.status) << (&row - rows);
  }
  // Folders that cannot be made: below a file, and on a drive that maps to no folder.
  for (const std::wstring& path : {dir.Windows("existing\\file.ini\\below.ini"), std::wstring(L"Q:\\unmapped.ini"),
                                   std::wstring(L"Q:\\unmapped\\new.ini")}) {
    // Only a non-zero result is checked here, because the exact error differs between these paths.
    EXPECT_NE(CreateEmptyFileWithFolders(path), 0) << path.size();
  }
  EXPECT_EQ(vztest::ReadBytes(dir.Host("a/b/c/new.ini")), "");
  // The ERROR_FILE_EXISTS row must not have truncated the existing file.
  EXPECT_EQ(vztest::ReadBytes(dir.Host("existing/file.ini")), "keep");
}

}  // namespace
