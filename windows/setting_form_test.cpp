// The settings window on a real X server, driven as a user drives it, over a real settings file, real hive files of
// the Windows root and real folders behind the drive letters.
#include "windows/setting_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/text_helpers.h"
#include "kit/ui/check_box.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"
#include "windows/real_window_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace reg = platform::registry;

// Where the Control Panel item's keys are in the 32-bit view.
const std::wstring kNameSpace32 =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
    L"{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";
// The classes key of the same item; its default value is the command that the entry runs.
const std::wstring kCommand32 =
    L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}\\Shell\\Open\\command";

// The default value of a machine key as text; nullopt when the key is missing.
std::optional<std::wstring> DefaultValueOf(const std::wstring& path) {
  // The paths already name the 32-bit view, so the key is opened in the 64-bit view to read them
  // as written.
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &key) != 0) {
    return std::nullopt;
  }
  // 4096 bytes leave room for the command text; size comes back as the number of bytes actually
  // stored.
  std::string bytes(4096, '\0');
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  const auto status = reg::RegQueryValueExW(key, L"", nullptr, reinterpret_cast<std::uint8_t*>(bytes.data()), &size);
  reg::RegCloseKey(key);
  // A key that exists but has no default value reads as empty text, which differs from nullopt for
  // a missing key.
  if (status != 0) return std::wstring();
  bytes.resize(size);
  return reg::RegStringFromBytes(bytes);
}

class SettingFormTest : public windows::testing::RealWindowTest {
 protected:
  static void SetUpTestSuite() { StartPortal({}); }

  void SetUp() override {
    RealWindowTest::SetUp();
    // Each test starts without a settings file, so every key reads as missing until the test
    // stores some.
    std::filesystem::remove_all(program_->ProgramHost("data"));
    // The machine hive is removed as well, so no Control Panel entry from an earlier test stays
    // registered.
    std::filesystem::remove(program_->WindowsRootHost() + "/system.reg");
    // Drive D: is backed by a fresh temporary folder; TearDown maps the letter to nothing again.
    platform::fs::SetDriveFolder(L'D', drive_d_.Host());
  }
  void TearDown() override {
    platform::fs::SetDriveFolder(L'D', "");
    RealWindowTest::TearDown();
  }

  SettingForm* OpenSettings() {
    // The handle is kept apart from the form pointer so IsOpen can still ask about the window
    // after the form is gone.
    form_ = Open(new SettingForm());
    hwnd_ = form_->GetHWND();
    return form_;
  }
  // Once the window is destroyed, the handle no longer maps back to this form.
  bool IsOpen() const { return ui::WindowImplBase::FromHandle(hwnd_) == form_; }
  std::string SettingsFile() const { return program_->ProgramHost("data/settingdata.ini"); }
  // Gives empty text when the file does not exist.
  std::string Settings() const { return vztest::ReadBytes(SettingsFile()).value_or(""); }
  // The settings file is in the ANSI code page.
  void StoreSettings(const std::wstring& lines) const {
    // The section header is put in front, so callers pass only key=value lines ending in CRLF.
    vztest::WriteBytes(SettingsFile(), platform::text::WideToAnsi(L"[zedarov]\r\n" + lines));
  }
  // The free space shown is the drive's as read between `before` (taken before the form measured it) and now: the
  // free space of a shared disk moves while the test runs.
  static void ExpectFreeSpaceOf(const std::wstring& root, std::uint64_t before, const std::wstring& shown) {
    const std::uint64_t after = *SettingForm::FreeBytesOf(root);
    // Either reading passes, since the form measured at some moment between the two.
    EXPECT_THAT(shown, ::testing::AnyOf(FormatSizeText(before), FormatSizeText(after)));
  }
  void Close(kit::test::RealDriver& d) {
    d.Click(L"closebtn");
    // The window does not close at once, so the test waits until the handle stops naming the form.
    ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(); }));
  }

  vztest::TempDir drive_d_;
  SettingForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

// --- How it looks at both scales -------------------------------------------------------------------------------------

class SettingFormLookTest : public SettingFormTest, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is the display scale in percent; it is set in the constructor, before SetUp
  // runs.
  SettingFormLookTest() { scale_ = GetParam(); }
};

TEST_P(SettingFormLookTest, BothPagesShowWhatIsStored) {
  std::filesystem::create_directories(drive_d_.Host("软件下载"));
  // The download path is stored so no default folder is made, and only the update reminder is
  // stored as 0; the right-menu key is missing and so reads as ticked.
  StoreSettings(L"zedarov_download_path=D:\\软件下载\\\r\nzedarov_notify_needupdate=0\r\n");
  // Measured before the form opens, so the form's own reading falls between this one and the later
  // one.
  const std::uint64_t freeBefore = *SettingForm::FreeBytesOf(L"D:\\");
  OpenSettings();
  kit::test::RealDriver d(form_);
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), L"D:\\软件下载\\");
  auto* free = d.Find<ui::Label>(L"lbl_free_size");
  ExpectFreeSpaceOf(L"D:\\", freeBefore, free->GetText());
  // What a disk has free changes from run to run; the picture shows a fixed amount.
  free->SetText(L"23.5GB");
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("setting_download"), WINDOWS_TEST_OUTPUT);

  d.Click(L"opt_remind_setting");
  EXPECT_EQ(d.Find<ui::TabBox>(L"setting_tab")->GetCurSel(), 1);
  EXPECT_FALSE(d.Find<ui::CheckBox>(L"chk_update")->IsSelected());
  EXPECT_TRUE(d.Find<ui::CheckBox>(L"chk_right_menu")->IsSelected());
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("setting_remind"), WINDOWS_TEST_OUTPUT);
  d.Click(L"opt_down_setting");
  EXPECT_EQ(d.Find<ui::TabBox>(L"setting_tab")->GetCurSel(), 0);
  Close(d);
}

// Each look test runs at 100 and at 150 percent.
INSTANTIATE_TEST_SUITE_P(Scales, SettingFormLookTest, ::testing::Values(100, 150));

// --- Reading, and writing at once --------------------------------------------------------------------------------

TEST_F(SettingFormTest, BoxesReadTheirKeysAndOpeningWritesNothing) {
  // Each case holds the stored lines and then the expected update, right-menu and Control Panel
  // boxes; for example "abc" reads 0 (unticked), "12x" reads 12 and an empty value reads as
  // ticked, while "-1" wraps to non-zero, "00" is 0 and " 7" skips its space.
  const struct {
    std::string stored;
    bool update;
    bool rightMenu;
    bool controlPanel;
  } cases[] = {
      {"", true, true, true},
      {"zedarov_notify_needupdate=0\r\nzedarov_notify_right_menu_in_icon=1\r\nzedarov_insert_control_panel=0\r\n",
       false, true, false},
      {"zedarov_notify_needupdate=abc\r\nzedarov_notify_right_menu_in_icon=12x\r\nzedarov_insert_control_panel=\r\n",
       false, true, true},
      {"zedarov_notify_needupdate=-1\r\nzedarov_notify_right_menu_in_icon=00\r\nzedarov_insert_control_panel= 7\r\n",
       true, false, true},
  };
  std::filesystem::create_directories(drive_d_.Host("dl"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The stored download path means opening writes no default folder, so the file must come back
    // byte for byte.
    const std::string file = c.stored + "zedarov_download_path=D:\\dl\\\r\n";
    StoreSettings(platform::text::Utf8ToWide(file));
    OpenSettings();
    kit::test::RealDriver d(form_);
    d.Click(L"opt_remind_setting");
    EXPECT_EQ(d.Find<ui::CheckBox>(L"chk_update")->IsSelected(), c.update);
    EXPECT_EQ(d.Find<ui::CheckBox>(L"chk_right_menu")->IsSelected(), c.rightMenu);
    EXPECT_EQ(d.Find<ui::CheckBox>(L"chk_control_pannel")->IsSelected(), c.controlPanel);
    Close(d);
    // Only the page switch and the boxes' reading happened, so the file is unchanged, header
    // included.
    EXPECT_EQ(Settings(), "[zedarov]\r\n" + file);
  }
}

TEST_F(SettingFormTest, AFirstOpeningMakesAndStoresTheDefaultFolder) {
  const std::uint64_t freeBefore = *SettingForm::FreeBytesOf(L"C:\\");
  // No settings file exists here, so the default folder is made, stored and measured on C:.
  OpenSettings();
  kit::test::RealDriver d(form_);
  const std::wstring folder = d.Find<ui::RichEdit>(L"download_path")->GetText();
  EXPECT_THAT(folder, ::testing::StartsWith(L"C:\\"));
  EXPECT_THAT(folder, ::testing::EndsWith(L"\\AppData\\Local\\zedarov\\download\\"));
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetToolTipText(), folder);
  EXPECT_TRUE(platform::fs::IsDirectory(folder));
  // The settings file holds the path in the ANSI code page, hence the conversion before searching.
  EXPECT_THAT(Settings(), HasSubstr("zedarov_download_path=" + platform::text::WideToAnsi(folder)));
  ExpectFreeSpaceOf(L"C:\\", freeBefore, d.Find<ui::Label>(L"lbl_free_size")->GetText());
  Close(d);
}

TEST_F(SettingFormTest, ReminderBoxesAreWrittenAtEachClick) {
  OpenSettings();
  kit::test::RealDriver d(form_);
  d.Click(L"opt_remind_setting");
  // Both reminder boxes start ticked because their keys are missing, so each first click unticks
  // and writes 0, and a second click ticks and writes 1.
  d.Click(L"chk_update");
  EXPECT_THAT(Settings(), HasSubstr("zedarov_notify_needupdate=0\r\n"));
  d.Click(L"chk_right_menu");
  EXPECT_THAT(Settings(), HasSubstr("zedarov_notify_right_menu_in_icon=0\r\n"));
  d.Click(L"chk_update");
  EXPECT_THAT(Settings(), HasSubstr("zedarov_notify_needupdate=1\r\n"));
  EXPECT_TRUE(d.Find<ui::CheckBox>(L"chk_update")->IsSelected());
  // The boxes without a name are the window's alone.
  const std::string before = Settings();
  // The sixth item of the same parent gets a name only so the driver can click it; OnCheck knows
  // no such name, so the file is untouched.
  d.Find<ui::CheckBox>(L"chk_update")->GetParent()->GetItemAt(5)->SetName(L"unnamed_for_the_test");
  d.Click(L"unnamed_for_the_test");
  EXPECT_EQ(Settings(), before);
  Close(d);
}

TEST_F(SettingFormTest, TheControlPanelBoxAddsAndRemovesTheEntry) {
  OpenSettings();
  kit::test::RealDriver d(form_);
  d.Click(L"opt_remind_setting");
  ASSERT_TRUE(d.Find<ui::CheckBox>(L"chk_control_pannel")->IsSelected()) << "a missing key reads as ticked";
  EXPECT_FALSE(DefaultValueOf(kNameSpace32)) << "yet nothing is registered";

  // Unticking writes 0 and removes the entry, though none exists yet.
  d.Click(L"chk_control_pannel");
  EXPECT_THAT(Settings(), HasSubstr("zedarov_insert_control_panel=0\r\n"));
  d.Click(L"chk_control_pannel");
  EXPECT_THAT(Settings(), HasSubstr("zedarov_insert_control_panel=1\r\n"));
  // Ticking again registers the entry: its display name, and the command with the quoted program
  // path and the arguments from setting_form.cpp.
  EXPECT_EQ(DefaultValueOf(kNameSpace32), L"强力卸载");
  EXPECT_EQ(DefaultValueOf(kCommand32), L"\"" + GetModuleFilePath() + L"\" -open_opction=1 -from=5 -page=uninstall");
  d.Click(L"chk_control_pannel");
  EXPECT_FALSE(DefaultValueOf(kNameSpace32));
  EXPECT_THAT(Settings(), HasSubstr("zedarov_insert_control_panel=0\r\n"));
  // No message box appeared during any of the three clicks.
  EXPECT_TRUE(TakeMessages().empty());
  Close(d);
}

TEST_F(SettingFormTest, AFailedRegistrationUnticksTheBoxAndSaysSo) {
  // A hive whose classes key is a link to itself: no key can be made under it.
  std::filesystem::copy_file(WINDOWS_FIXTURES "/hive-looped-classes/system.reg",
                             program_->WindowsRootHost() + "/system.reg");
  // Stored as 0 so the box starts unticked and the click below asks for a registration.
  StoreSettings(L"zedarov_insert_control_panel=0\r\n");
  OpenSettings();
  kit::test::RealDriver d(form_);
  d.Click(L"opt_remind_setting");
  d.Click(L"chk_control_pannel");
  // The box, the stored value and the registry all end where they began, with one message.
  EXPECT_FALSE(d.Find<ui::CheckBox>(L"chk_control_pannel")->IsSelected());
  EXPECT_THAT(TakeMessages(), ElementsAre(L"在控制面板中加入\u201c强力卸载\u201d选项失败"));
  EXPECT_THAT(Settings(), HasSubstr("zedarov_insert_control_panel=0\r\n"));
  EXPECT_FALSE(DefaultValueOf(kNameSpace32));
  d.ExpectShowsItsPaint();
  Close(d);
}

TEST_F(SettingFormTest, ThePickedFolderIsStoredShownAndMeasured) {
  std::filesystem::create_directories(drive_d_.Host("Soft"));
  // The picker answers in turn: first a folder, then a cancel, given as nullopt.
  std::vector<std::optional<std::wstring>> answers = {L"D:\\Soft", std::nullopt};
  kit::test::SetPickerResponder([&](kit::test::PickerKind kind, const std::wstring&, const std::wstring&) {
    EXPECT_EQ(kind, kit::test::PickerKind::kFolder);
    // Each call takes the front answer off, so the second click gets the cancel.
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  OpenSettings();
  kit::test::RealDriver d(form_);
  const std::uint64_t freeBefore = *SettingForm::FreeBytesOf(L"D:\\");
  // The picked D:\Soft gets a trailing separator, so the file, the text and the tooltip all hold
  // D:\Soft\.
  d.Click(L"btn_change_path");
  ASSERT_EQ(kit::test::PickerCalls().size(), 1u);
  EXPECT_EQ(kit::test::PickerCalls()[0].text, L"选择文件路径");
  EXPECT_EQ(kit::test::PickerCalls()[0].owner, hwnd_);
  EXPECT_THAT(Settings(), HasSubstr("zedarov_download_path=D:\\Soft\\\r\n"));
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), L"D:\\Soft\\");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetToolTipText(), L"D:\\Soft\\");
  ExpectFreeSpaceOf(L"D:\\", freeBefore, d.Find<ui::Label>(L"lbl_free_size")->GetText());
  d.ExpectShowsItsPaint();

  // Cancelled: nothing changes.
  const std::string before = Settings();
  d.Click(L"btn_change_path");
  EXPECT_EQ(Settings(), before);
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), L"D:\\Soft\\");

  // The folder exists, so the shell is asked to open it with no arguments.
  d.Click(L"btn_open_path");
  EXPECT_EQ(platform::TakeRecordedShellCalls(), (std::vector<platform::ShellCall>{{L"open", L"D:\\Soft\\", L""}}));
  std::filesystem::remove(drive_d_.Host("Soft"));
  // With the folder gone, the click shows the missing-folder message with the path appended and
  // starts nothing.
  d.Click(L"btn_open_path");
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty()) << "only a folder that exists is opened";
  EXPECT_THAT(TakeMessages(), ElementsAre(L"下载目录不存在：D:\\Soft\\"));
  Close(d);
}

TEST_F(SettingFormTest, WhatCannotBeSavedIsNotShownAsSaved) {
  kit::test::SetPickerResponder(
      [](kit::test::PickerKind, const std::wstring&, const std::wstring&) { return std::wstring(L"D:\\"); });
  OpenSettings();
  kit::test::RealDriver d(form_);
  const std::wstring folder = d.Find<ui::RichEdit>(L"download_path")->GetText();
  // Removing the data folder makes every later write to the settings file fail.
  std::filesystem::remove_all(program_->ProgramHost("data"));

  d.Click(L"btn_change_path");
  // The old path stays on show, because the new one was never stored.
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), folder);
  d.Click(L"opt_remind_setting");
  d.Click(L"chk_update");
  // The click unticked the box, the write failed and the box was ticked again, giving one message
  // per failure and two in all.
  EXPECT_TRUE(d.Find<ui::CheckBox>(L"chk_update")->IsSelected());
  EXPECT_THAT(TakeMessages(), ElementsAre(L"设置保存失败，请检查程序目录是否可写", L"设置保存失败，请检查程序目录是否可写"));
  d.ExpectShowsItsPaint();
  Close(d);
}

TEST(SettingFormRulesTest, TheFreeSpaceIsThatOfTheTextBeforeTheFirstColon) {
  EXPECT_EQ(SettingForm::DriveRootOf(L"D:\\Soft"), L"D:\\");
  // Only the first colon counts.
  EXPECT_EQ(SettingForm::DriveRootOf(L"C:\\a:b"), L"C:\\");
  // A UNC path has no colon, which leaves just the root suffix.
  EXPECT_EQ(SettingForm::DriveRootOf(L"\\\\server\\share"), L":\\");
  // That root names no drive, so no free space is read.
  EXPECT_FALSE(SettingForm::FreeBytesOf(L":\\"));
  EXPECT_FALSE(SettingForm::FreeBytesOf(L"Q:\\")) << "a drive letter mapped to nothing";
}

}  // namespace
