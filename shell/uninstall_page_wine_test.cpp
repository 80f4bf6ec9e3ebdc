// A real Windows program under Wine, uninstalled from its row of the page in a real window: the loading box shows
// while its own uninstaller runs, and afterwards the program, its row and its files are gone.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "shell/bitmap_control.h"
#include "shell/uninstall_page_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_page_test {
namespace {

namespace reg = platform::registry;

constexpr wchar_t kDemoTool[] = L"演示工具 VzDemoTool";
constexpr wchar_t kDemoToolKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool";
constexpr std::uint32_t kInstallerWait = 300000;

std::optional<std::wstring> ReadMachineText(const wchar_t* key_path, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(reg::HKEY_LOCAL_MACHINE, key_path, name);
}

class UninstallPageWineTest : public PageTest {
 protected:
  bool RealInput() const override { return true; }
};

TEST_F(UninstallPageWineTest, ARealProgramGoesFromItsRowWhileTheRowShowsItIsBeingUninstalled) {
  if (const std::optional<std::string> why = vztest::WineUnavailable()) GTEST_SKIP() << *why;
  ASSERT_FALSE(std::string(VZ_DEMO_TOOL_SETUP).empty()) << "the demo installers were not built (makensis missing)";
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  platform::ProcessOptions options;
  options.group = platform::ChildGroup::kOwn;
  platform::Process installer =
      platform::Process::Start(platform::BuildCommandLine(platform::fs::FromHostPath(VZ_DEMO_TOOL_SETUP), {L"/S"}),
                               options);
  ASSERT_TRUE(installer);
  ASSERT_EQ(installer.WaitWithGroup(kInstallerWait), platform::WaitResult::kSignaled);
  ASSERT_EQ(installer.ExitCode(), 0u);
  const std::string installed = prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt");
  ASSERT_TRUE(vztest::Exists(installed));
  // The silent command in place of the interactive one: nobody is there to click through the uninstaller's pages.
  const std::optional<std::wstring> quiet = ReadMachineText(kDemoToolKey, L"QuietUninstallString");
  ASSERT_TRUE(quiet.has_value());
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, kDemoToolKey, 0, reg::KEY_ALL_ACCESS | reg::KEY_WOW64_64KEY,
                               &key),
            0u);
  const std::string bytes = reg::RegStringToBytes(*quiet);
  ASSERT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);

  ASSERT_TRUE(OpenAndScan());
  UninstallItem* row = RowNamed(kDemoTool);
  ASSERT_NE(row, nullptr);
  // The icon of its uninstaller, the file its uninstall command names.
  auto* icon = dynamic_cast<BitmapControl*>(Find(L"control_img", row));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->HasBitmap());

  ClickAt(ActionOf(row));
  ASSERT_TRUE(IsShown(L"hbox_loading", RowNamed(kDemoTool)));
  for (UninstallItem* each : Rows()) EXPECT_FALSE(ActionOf(each)->IsEnabled());
  ExpectShowsItsPaint();
  ASSERT_TRUE(RunUntilIdleRows(600));
  for (const std::wstring& name : RowNames()) EXPECT_NE(name, kDemoTool);
  EXPECT_FALSE(vztest::Exists(installed));
  EXPECT_FALSE(ReadMachineText(kDemoToolKey, L"DisplayName").has_value());
  ExpectShowsItsPaint();
}

}  // namespace
}  // namespace uninstall_page_test
