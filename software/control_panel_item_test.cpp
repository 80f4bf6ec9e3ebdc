// The Control Panel item written into real hive files of a temporary Windows root (a 32-bit program on 64-bit
// Windows, so every key lands in the 32-bit view).
#include "software/control_panel_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/settings/setting_data.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace software {
namespace {

namespace reg = platform::registry;

constexpr wchar_t kProgram[] = L"C:\\Program Files (x86)\\澄川\\vovozad.exe";
constexpr wchar_t kArguments[] = L"-open_opction=1 -from=5 -page=uninstall";
// Where the keys physically are in the 32-bit view.
const std::wstring kNameSpace32 =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
    L"{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";
const std::wstring kClass32 = L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}";

bool KeyExists(const std::wstring& path) {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &key) != 0) {
    return false;
  }
  reg::RegCloseKey(key);
  return true;
}

// Type and bytes of a value of a machine key, "<missing>" when it cannot be read.
std::string ValueOf(const std::wstring& path, const std::wstring& name, std::uint32_t* type = nullptr) {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &key) != 0) {
    return "<missing>";
  }
  std::string bytes(4096, '\0');
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  const auto status =
      reg::RegQueryValueExW(key, name, type, reinterpret_cast<std::uint8_t*>(bytes.data()), &size);
  reg::RegCloseKey(key);
  if (status != 0) return "<missing>";
  bytes.resize(size);
  return bytes;
}

std::string SettingsText(const vztest::FakeProgramFolder& program) {
  return vztest::ReadBytes(program.ProgramHost("data/settingdata.ini")).value_or("");
}

class ControlPanelItemTest : public ::testing::Test {
 protected:
  ControlPanelItemTest() { CSettingData::ResetForTesting(); }
  ~ControlPanelItemTest() override { CSettingData::ResetForTesting(); }
  vztest::FakeProgramFolder program_;
};

TEST_F(ControlPanelItemTest, RegistrationWritesEveryKeyInThe32BitView) {
  ASSERT_TRUE(RegisterControlPanelItem(kProgram, kArguments));
  struct Expected {
    std::wstring key;
    std::wstring name;
    std::wstring data;
  };
  const std::wstring command = std::wstring(L"\"") + kProgram + L"\" " + kArguments;
  const Expected values[] = {
      {kNameSpace32, L"", L"强力卸载"},
      {kClass32, L"", L"卸载软件"},
      {kClass32, L"InfoTip", L"强力卸载程序"},
      {kClass32, L"System.ControlPanel.Category", L"8"},
      {kClass32 + L"\\DefaultIcon", L"", kProgram},
      {kClass32 + L"\\Shell\\Open\\command", L"", command},
  };
  for (const Expected& value : values) {
    std::uint32_t type = 0;
    EXPECT_EQ(ValueOf(value.key, value.name, &type), reg::RegStringToBytes(value.data))
        << platform::text::WideToUtf8(value.key + L" " + value.name);
    EXPECT_EQ(type, reg::REG_SZ);
  }
  EXPECT_TRUE(KeyExists(kClass32 + L"\\Shell\\Open"));
  // Nothing in the 64-bit places.
  EXPECT_FALSE(KeyExists(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"
                         L"{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}"));
  EXPECT_FALSE(KeyExists(L"SOFTWARE\\Classes\\CLSID\\{E43A760C-A0A5-4101-B1E3-66411EDB4B6B}"));
  EXPECT_NE(SettingsText(program_).find("zedarov_insert_control_panel=1"), std::string::npos);
}

TEST_F(ControlPanelItemTest, CommandQuotesTheProgramPath) {
  EXPECT_EQ(ControlPanelCommand(L"C:\\Program Files (x86)\\A B\\vovozad.exe", L"-page=uninstall"),
            L"\"C:\\Program Files (x86)\\A B\\vovozad.exe\" -page=uninstall");
}

TEST_F(ControlPanelItemTest, RemovalTakesOnlyWhatIsOurs) {
  ASSERT_TRUE(RegisterControlPanelItem(kProgram, kArguments));
  // Someone else keeps a key below the class key: that key and its parent stay.
  reg::HKEY foreign{};
  ASSERT_EQ(reg::RegCreateKeyExW(reg::HKEY_CLASSES_ROOT,
                                 std::wstring(kControlPanelClassKey) + L"\\ShellFolder", 0,
                                 reg::KEY_ALL_ACCESS | reg::KEY_WOW64_32KEY, &foreign, nullptr),
            0u);
  reg::RegCloseKey(foreign);
  EXPECT_TRUE(UnregisterControlPanelItem());
  EXPECT_FALSE(KeyExists(kNameSpace32));
  EXPECT_FALSE(KeyExists(kClass32 + L"\\Shell"));
  EXPECT_FALSE(KeyExists(kClass32 + L"\\DefaultIcon"));
  EXPECT_TRUE(KeyExists(kClass32 + L"\\ShellFolder"));
  EXPECT_NE(SettingsText(program_).find("zedarov_insert_control_panel=0"), std::string::npos);

  // Again, with nothing of ours left: no error, still recorded as off.
  EXPECT_TRUE(UnregisterControlPanelItem());
  EXPECT_TRUE(KeyExists(kClass32 + L"\\ShellFolder"));
}

// A machine hive whose 32-bit classes hold a link that leads to itself: no key can be created below it.
std::string HiveWithLoopedClasses() {
  std::string target;
  for (char c : std::string("\\REGISTRY\\Machine\\Software\\Classes\\Wow6432Node\\CLSID")) {
    static const char* digits = "0123456789abcdef";
    for (int byte : {static_cast<int>(static_cast<unsigned char>(c)), 0}) {
      target += std::string(target.empty() ? "" : ",") + digits[byte >> 4] + digits[byte & 15];
    }
  }
  return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
         "[Software\\\\Classes\\\\Wow6432Node\\\\CLSID] 1700000000\n#link\n"
         "\"SymbolicLinkValue\"=hex(6):" + target + "\n";
}

TEST_F(ControlPanelItemTest, FailedRegistrationRemovesWhatItWroteAndRecordsOff) {
  vztest::WriteBytes(program_.WindowsRootHost() + "/system.reg", HiveWithLoopedClasses());
  EXPECT_FALSE(RegisterControlPanelItem(kProgram, kArguments));
  EXPECT_FALSE(KeyExists(kNameSpace32));
  EXPECT_NE(SettingsText(program_).find("zedarov_insert_control_panel=0"), std::string::npos);
}

}  // namespace
}  // namespace software
