// downloadlist.dat, the download folder and the registry check: real files and hives in a test program folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "downloads/down_load_task.h"
#include "downloads/download_task_mgr.h"
#include "foundation/settings/setting_data.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

// UTF-8 byte order mark; every saved list here begins with it, and only the empty and binary cases
// lack it.
const std::string kBom = "\xEF\xBB\xBF";

// Settings are reset before and after each test, so a settingdata.ini written by one test cannot
// leak its download path into the next.
class DownloadListTest : public ::testing::Test {
 protected:
  void SetUp() override { CSettingData::ResetForTesting(); }
  void TearDown() override { CSettingData::ResetForTesting(); }
  // Host-side path of the list inside the fake program folder, where the tests write and read the
  // raw bytes.
  std::string ListHost() const { return program_.ProgramHost("data/zedarov/downloadlist.dat"); }

  vztest::FakeProgramFolder program_;
};

TEST_F(DownloadListTest, TheCompletedListRoundTripsByteForByte) {
  // Three records, the last two identical, one with a non-ASCII name: the round trip must keep
  // both the duplicate and the UTF-8 text.
  const std::string text = kBom +
                           R"([{"fileName":"setup.exe","softId":101,"softName":"Foo 播放器"},)"
                           R"({"fileName":"tool.msi","softId":202,"softName":"Bar"},)"
                           R"({"fileName":"tool.msi","softId":202,"softName":"Bar"}])";
  vztest::WriteBytes(ListHost(), text);
  auto manager = std::make_shared<CDownloadTaskMgr>();
  ASSERT_TRUE(manager->LoadDownloadList());
  const std::vector<SoftTaskInfo> completed = manager->CopyCompletedList();
  ASSERT_EQ(completed.size(), 3u);  // duplicates are kept, as they were saved
  EXPECT_EQ(completed[0].softName, L"Foo 播放器");
  EXPECT_EQ(completed[1].softId, 202);
  // A record with no "state" in the file loads with state 0.
  EXPECT_EQ(completed[2].state, 0);
  // The file is overwritten first, so the bytes compared after SaveDownloadList can only come from
  // the manager's loaded list.
  vztest::WriteBytes(ListHost(), "stale");
  ASSERT_TRUE(manager->SaveDownloadList());
  // The comparison includes the BOM and the exact layout, so nothing may be reordered, respaced or
  // dropped.
  EXPECT_EQ(vztest::ReadBytes(ListHost()), text);

  auto empty = std::make_shared<CDownloadTaskMgr>();
  // A manager that loaded nothing reports failure on save, and the file then reads back empty.
  EXPECT_FALSE(empty->SaveDownloadList());
  EXPECT_EQ(vztest::ReadBytes(ListHost()), "");
  // Loading that empty file fails and leaves the completed list empty.
  EXPECT_FALSE(empty->LoadDownloadList());
  EXPECT_TRUE(empty->CopyCompletedList().empty());
}

TEST_F(DownloadListTest, TruncatedOrHostileListsLoadOnlyPlainRecords) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::wstring> names;
  } cases[] = {
      {"truncated", kBom + R"([{"fileName":"a.exe","softId":1,"softName":"A"},{"fileNa)", {}},
      {"not an array", kBom + R"({"fileName":"a.exe","softId":1})", {}},
      {"hostile names", kBom + R"([{"fileName":"..\\..\\x.exe","softId":1},{"fileName":"a/b","softId":2},)"
                               R"({"fileName":"con","softId":3},{"softId":4},7,"x",{"fileName":"ok.zip","softId":5}])",
       {L"ok.zip"}},
      {"empty file", "", {}},
      {"binary", std::string("\xFF\xFE\x00\x01[", 5), {}},
  };
  // Each case uses a fresh manager, so no record survives from an earlier case.
  for (const auto& c : cases) {
    vztest::WriteBytes(ListHost(), c.bytes);
    auto manager = std::make_shared<CDownloadTaskMgr>();
    // The result of LoadDownloadList is ignored here; only the records the list ends up holding
    // are compared.
    manager->LoadDownloadList();
    std::vector<std::wstring> names;
    for (const SoftTaskInfo& info : manager->CopyCompletedList()) names.push_back(info.fileName);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST_F(DownloadListTest, TheDownloadFolderIsTheSettingWithItsSeparatorOrLocalAppData) {
  // A fixed user name makes the LocalAppData fallback a known path, and the call must also create
  // that folder.
  platform::shellfolders::SetPrefixLayoutConfig({.userName = L"tester"});
  std::wstring folder;
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder));
  EXPECT_EQ(folder, L"C:\\users\\tester\\AppData\\Local\\zedarov\\download\\");
  EXPECT_TRUE(platform::fs::IsDirectory(folder));
  const struct {
    const char* stored;
    const wchar_t* folder;
  } cases[] = {{"D:\\Soft\\", L"D:\\Soft\\"}, {"D:\\Soft", L"D:\\Soft\\"}};
  for (const auto& c : cases) {
    vztest::WriteBytes(program_.ProgramHost("data/settingdata.ini"),
                       std::string("[zedarov]\r\nzedarov_download_path=") + c.stored + "\r\n");
    // Without this reset the settings would keep the value read before the ini was rewritten.
    CSettingData::ResetForTesting();
    folder.clear();
    ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder));
    EXPECT_EQ(folder, c.folder);
  }
  // Later tests get the default layout back.
  platform::shellfolders::ResetPrefixLayoutConfig();
}

TEST_F(DownloadListTest, ARegistryPathIsPresentInEitherViewUnderTheTwoRootsOnly) {
  namespace reg = platform::registry;
  // Demo32 is created only in the 32-bit view and Demo64 only in the 64-bit view, so finding both
  // shows the check looks in each view.
  for (const reg::REGSAM view : {reg::KEY_WOW64_32KEY, reg::KEY_WOW64_64KEY}) {
    reg::HKEY key{};
    const wchar_t* name = view == reg::KEY_WOW64_32KEY ? L"Software\\Demo32" : L"Software\\Demo64";
    ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_LOCAL_MACHINE, name, 0, reg::KEY_ALL_ACCESS | view, &key, nullptr), 0u);
    reg::RegCloseKey(key);
  }
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_CURRENT_USER, L"Software\\UserDemo", 0, reg::KEY_ALL_ACCESS, &key, nullptr),
            0u);
  reg::RegCloseKey(key);
  // Root names match whatever their case, and only the full names of HKEY_LOCAL_MACHINE and
  // HKEY_CURRENT_USER count: an abbreviation, another root, a bare root or empty text is never
  // present.
  const struct {
    const wchar_t* path;
    bool present;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE\\Software\\Demo32", true},
      {L"HKEY_LOCAL_MACHINE\\Software\\Demo64", true},
      {L"hkey_local_machine\\SOFTWARE\\demo64", true},
      {L"HKEY_CURRENT_USER\\Software\\UserDemo", true},
      {L"HKEY_LOCAL_MACHINE\\Software\\Missing", false},
      {L"HKEY_CLASSES_ROOT\\Software\\Demo64", false},
      {L"HKLM\\Software\\Demo64", false},
      {L"HKEY_LOCAL_MACHINE", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    // The failure message narrows each wide character to one char, which is enough for these ASCII
    // paths.
    EXPECT_EQ(CDownLoadTask::IsRegKeyPresent(c.path), c.present) << std::string(c.path, c.path + wcslen(c.path));
  }
}

}  // namespace
