#include "software/leftover_test_fixture.h"

#include <filesystem>

#include "platform/shellfolders/prefix_layout.h"
#include "platform/shellfolders/windows_environment.h"
#include "platform/text/text.h"
#include "software/vq_dat_lib_content.h"
#include "testing/file_helpers.h"

namespace leftovers_test {

namespace reg = platform::registry;

LeftoverFixture::LeftoverFixture() {
  // The folder created below spells out users/tester, which matches the user name set here.
  platform::shellfolders::SetPrefixLayoutConfig({L"tester"});
  platform::shellfolders::ResetEnvironmentVariables();
  reg::ResetWow64Config();
  std::filesystem::create_directories(program_.DriveCHost("users/tester/AppData/Roaming"));
  std::filesystem::create_directories(program_.DriveCHost("Program Files"));
}

// Undoes the global configuration the constructor set, in the same order.
LeftoverFixture::~LeftoverFixture() {
  platform::shellfolders::ResetPrefixLayoutConfig();
  platform::shellfolders::ResetEnvironmentVariables();
  reg::ResetWow64Config();
}

void LeftoverFixture::WriteLibrary(std::string_view xml, std::uint8_t key) {
  vztest::WriteBytes(program_.ProgramHost("data/trashclean/trashcfg.dat"), EncodeDatLib(xml, key));
}

std::string LeftoverFixture::OneProgramLibrary(std::string_view osElements, bool withCheck) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><groupdes><item gid=\"12\"><softlist>"
      "<soft id=\"700\" name=\"Demo\"/></softlist></item></groupdes><softs><item soft=\"700\">"
      "<uninstall_residual_rule>";
  // With withCheck false, no install element is written, so ReadResidualRules gives the rule an
  // empty installChecks list.
  if (withCheck) xml += "<install><reg keypath=\"HKEY_CURRENT_USER\\Software\\Demo\" valname=\"InstallDir\"/></install>";
  // osElements is spliced in raw, so it must be well-formed XML; otherwise ParseResidualLibrary
  // rejects the whole text.
  xml += osElements;
  xml += "</uninstall_residual_rule></item></softs></r>\n";
  return xml;
}

std::string LeftoverFixture::Host(std::string_view windowsRelative) const {
  std::string relative(windowsRelative);
  // Backslashes become slashes, so "Program Files\Demo\a.exe" maps to "Program Files/Demo/a.exe"
  // under the fake drive.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return program_.DriveCHost(relative);
}

std::wstring LeftoverFixture::CPath(std::string_view windowsRelative) {
  return L"C:\\" + platform::text::Utf8ToWide(windowsRelative);
}

void LeftoverFixture::MakeFile(std::string_view windowsRelative, std::string_view bytes) {
  vztest::WriteBytes(Host(windowsRelative), std::string(bytes));
}

void LeftoverFixture::MakeFolder(std::string_view windowsRelative) {
  std::filesystem::create_directories(Host(windowsRelative));
}

bool LeftoverFixture::Exists(std::string_view windowsRelative) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as existing. The
  // error_code overload keeps a failed query from throwing.
  return std::filesystem::symlink_status(Host(windowsRelative), error).type() != std::filesystem::file_type::not_found;
}

void LeftoverFixture::SetString(reg::HKEY root, const std::wstring& subKey, const std::wstring& name,
                                const std::wstring& text, reg::REGSAM view) {
  reg::HKEY key{};
  // On failure, ASSERT_EQ returns from this void helper, so no value is written through an unset
  // key.
  ASSERT_EQ(reg::RegCreateKeyExW(root, subKey, 0, reg::KEY_ALL_ACCESS | view, &key, nullptr), reg::ERROR_SUCCESS);
  const std::string bytes = reg::RegStringToBytes(text);
  EXPECT_EQ(reg::RegSetValueExW(key, name, reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            reg::ERROR_SUCCESS);
  reg::RegCloseKey(key);
}

void LeftoverFixture::SetDword(reg::HKEY root, const std::wstring& subKey, const std::wstring& name,
                               std::uint32_t value, reg::REGSAM view) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(root, subKey, 0, reg::KEY_ALL_ACCESS | view, &key, nullptr), reg::ERROR_SUCCESS);
  // The DWORD is laid out little-endian by hand, so 0x01020304 is stored as the bytes 04 03 02 01.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  EXPECT_EQ(reg::RegSetValueExW(key, name, reg::REG_DWORD, bytes, 4), reg::ERROR_SUCCESS);
  reg::RegCloseKey(key);
}

}  // namespace leftovers_test
