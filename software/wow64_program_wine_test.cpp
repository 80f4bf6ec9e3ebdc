// A 32-bit Windows program along the whole road under Wine, in a prefix of the test's own: downloaded from the
// devportal and installed by the download manager, found by the installed scan in the 32-bit registry view only,
// its main file located, removed by its own uninstaller from its row of the uninstall list, and the settings its
// uninstaller leaves behind cleaned by its leftover rule. Where this machine runs no 32-bit Windows programs (Wine's
// 32-bit side missing, or a kernel that refuses 32-bit programs) the test says why and is skipped.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devportal/packages/demo_package_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "downloads/download_task_mgr.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/fs/path_map.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "software/install_zedarov.h"
#include "software/uninstall_key_scan.h"
#include "software/uninstall_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_test {
namespace {

namespace reg = platform::registry;

constexpr wchar_t kSubKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool32";
constexpr wchar_t kDisplayName[] = L"三十二位演示 VzDemoTool32";
constexpr char kInstallFolder[] = "drive_c/Program Files (x86)/VzDemoTool32";

std::optional<std::wstring> ReadString(reg::REGSAM view, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(reg::HKEY_LOCAL_MACHINE, kSubKey, name, view);
}

std::optional<InstalledRegEntry> Scanned(bool use64BitView) {
  std::vector<InstalledRegEntry> entries;
  software::ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, use64BitView, entries);
  for (InstalledRegEntry& entry : entries) {
    if (entry.displayName == kDisplayName) return entry;
  }
  return std::nullopt;
}

class Wow64ProgramUnderWineTest : public UninstallTest {
 protected:
  bool Rescan() {
    const std::int32_t passes = manager_->PassCount();
    if (passes == 0) {
      manager_->Start(window_);
    } else {
      manager_->Restart();
    }
    return RunUntil([&] { return manager_->PassCount() > passes; }, 300);
  }

  std::optional<UninstallEntry> Listed() {
    for (UninstallEntry& entry : manager_->CopyEntries()) {
      if (entry.displayName == kDisplayName) return entry;
    }
    return std::nullopt;
  }

  // Acts on the row the list shows under the demo's name now; the result's lParam, or -1 when none came.
  LPARAM ActOnRow() {
    const std::size_t before = Results().size();
    if (UninstallByName(kDisplayName) < 0) return -1;
    if (!RunUntil([&] { return Results().size() > before; }, 600)) return -1;
    return Results().back().second;
  }
};

TEST_F(Wow64ProgramUnderWineTest, A32BitProgramIsDownloadedInstalledFoundRemovedAndCleaned) {
  if (const std::optional<std::string> why = vztest::Wine32Unavailable()) GTEST_SKIP() << *why;
  if (std::string(VZ_DEMO_TOOL32_SETUP).empty()) GTEST_SKIP() << "the demo installers were not built (makensis missing)";
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  vztest::WriteBytes(program_->ProgramHost("data/trashclean/trashcfg.dat"), *vztest::ReadBytes(VZ_DEMO32_TRASHCFG));

  // Downloaded from the devportal and installed silently; the registry check finds its key.
  devportal::PortalServer packages(devportal::LoopbackOptions());
  packages.AddRoutes(devportal::RegisterDemoPackageRoutes);
  ASSERT_TRUE(packages.Start());
  auto downloads = std::make_shared<CDownloadTaskMgr>();
  downloads->SetRescanRequest([] {});
  downloads->SetIconRequest([](const std::wstring&, std::int32_t) {});
  downloads->SetInstallWaitMs(120000);
  const std::string task = R"({"softid":9101,"filename":"demo_tool32.exe","softname":"VzDemoTool32","param":"/S",)"
                           R"("downurl":")" + packages.TlsUrl("/packages/demo_tool32.exe") +
                           R"(","reg":["HKEY_LOCAL_MACHINE\)" + platform::text::WideToUtf8(kSubKey) + "\"]}";
  std::string escaped;
  for (const char c : task) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  ASSERT_TRUE(downloads->AddTask(platform::text::Utf8ToWide(escaped)));
  ASSERT_TRUE(RunUntil([&] { return downloads->IsIdle(); }, 300));
  ASSERT_TRUE(RunUntil([&] {
    for (const std::string& detail : ReportDetails()) {
      if (detail.find("\"softId\":9101,") != std::string::npos && detail.find("install_success") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
  // Program Files (x86) and the 32-bit view (Wow6432Node), as on 64-bit Windows.
  EXPECT_TRUE(vztest::Exists(prefix.Host(std::string(kInstallFolder) + "/readme.txt")));
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool32")));
  EXPECT_EQ(ReadString(reg::KEY_WOW64_32KEY, L"DisplayName"), kDisplayName);
  EXPECT_FALSE(ReadString(reg::KEY_WOW64_64KEY, L"DisplayName").has_value());

  // The installed scan finds it in the 32-bit view only, and its main file from its key.
  const std::optional<InstalledRegEntry> entry = Scanned(false);
  ASSERT_TRUE(entry.has_value());
  EXPECT_FALSE(Scanned(true).has_value());
  EXPECT_EQ(entry->installLocation, L"C:\\Program Files (x86)\\VzDemoTool32");
  VqJsonEx::Document list;
  VqJsonEx::Handle item = list.Member(L"softList").Element(0);
  item.Member(L"softid").SetInt(9101);
  item.Member(L"name").SetString(L"VzDemoTool32");
  item.Member(L"displayName").SetString(entry->displayName);
  item.Member(L"mainFilename").SetString(L"uninstall.exe");
  item.Member(L"displayIcon").SetString(entry->displayIcon);
  item.Member(L"installLocation").SetString(entry->installLocation);
  std::wstring listText = list.ToString();
  CInstallZedaRov::LocateMainFiles(listText);
  VqJsonEx::Document located;
  ASSERT_TRUE(located.Parse(listText));
  EXPECT_EQ(located.Find(L"softList").ElementAt(0).Find(L"filePath").GetString(),
            L"C:\\Program Files (x86)\\VzDemoTool32\\uninstall.exe");

  // Removed from its row by its own uninstaller, silent as a test needs it.
  const std::optional<std::wstring> quiet = ReadString(reg::KEY_WOW64_32KEY, L"QuietUninstallString");
  ASSERT_TRUE(quiet.has_value());
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, kSubKey, 0, reg::KEY_ALL_ACCESS | reg::KEY_WOW64_32KEY, &key),
            0u);
  const std::string bytes = reg::RegStringToBytes(*quiet);
  EXPECT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_EXPAND_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);
  ASSERT_TRUE(Rescan());
  ASSERT_TRUE(Listed().has_value());
  EXPECT_FALSE(Listed()->isResidual);
  EXPECT_EQ(ActOnRow(), 1);
  EXPECT_FALSE(ReadString(reg::KEY_WOW64_32KEY, L"DisplayName").has_value());
  EXPECT_FALSE(vztest::Exists(prefix.Host(kInstallFolder)));

  // What its uninstaller left behind is a leftover of its rule, and is cleaned.
  const std::optional<std::string> settings =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzDemoTool32");
  ASSERT_TRUE(settings.has_value());
  ASSERT_TRUE(vztest::Exists(*settings + "/settings.ini"));
  ASSERT_TRUE(Rescan());
  ASSERT_TRUE(Listed().has_value());
  ASSERT_TRUE(Listed()->isResidual);
  EXPECT_EQ(ActOnRow(), 1);
  EXPECT_FALSE(vztest::Exists(*settings));
  EXPECT_EQ(manager_->ResidualCount(), 0);
}

}  // namespace
}  // namespace uninstall_test
