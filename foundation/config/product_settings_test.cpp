/*
 * Tests how product settings resolve: each setting has a built-in default, an ini file beside the
 * program can replace it, and an in-process override replaces both. Overrides are global state, so
 * the fixture clears them after every test. The file-based tests build a fake program folder, so
 * the settings file and the CA bundle are looked up there. The CA bundle test checks that
 * GetCaBundleFile turns the setting into a host path only when it names an existing file.
 */
#include "foundation/config/product_settings.h"

#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace foundation {
namespace {

class ProductSettingsTest : public ::testing::Test {
 protected:
  // Overrides would otherwise outlive a test; clearing them here also covers a test that stopped
  // early on a failed assertion.
  void TearDown() override { ClearProductSettingOverrides(); }
};

TEST_F(ProductSettingsTest, DefaultsPointAtTheLoopbackDevportal) {
  for (auto setting : {ProductSetting::PortalHost, ProductSetting::ClientServiceHost, ProductSetting::CatalogueApiHost,
                       ProductSetting::QuestionHost, ProductSetting::ImageHost}) {
    // Streaming the key name makes a failure say which setting differed.
    EXPECT_EQ(GetProductSetting(setting), L"127.0.0.1:47443") << ProductSettingKey(setting);
  }
  EXPECT_EQ(GetProductSetting(ProductSetting::CaBundle), L"devportal-ca.pem");
  // The stored key form: 273 bytes (PEM text and NUL) in base64 without padding.
  EXPECT_EQ(GetProductSetting(ProductSetting::ServiceKey).size(), 364u);
}

// Overrides are per setting: replacing the catalogue host leaves the portal host at its default,
// and clearing brings the default back.
TEST_F(ProductSettingsTest, OverrideWinsUntilCleared) {
  SetProductSettingOverride(ProductSetting::CatalogueApiHost, L"127.0.0.1:5000");
  EXPECT_EQ(GetProductSetting(ProductSetting::CatalogueApiHost), L"127.0.0.1:5000");
  EXPECT_EQ(GetProductSetting(ProductSetting::PortalHost), L"127.0.0.1:47443");
  ClearProductSettingOverrides();
  EXPECT_EQ(GetProductSetting(ProductSetting::CatalogueApiHost), L"127.0.0.1:47443");
}

TEST_F(ProductSettingsTest, SettingsFileBesideTheProgramOverridesDefaults) {
  vztest::FakeProgramFolder program;
  // Only the [config] section counts, and key names match regardless of case: PortalHost under
  // [soft] is ignored, while lower-case portalhost under [config] is read.
  vztest::WriteBytes(program.ProgramHost("dozuvazave.ini"),
                     "[soft]\r\nPortalHost=wrong.section\r\n[config]\r\nportalhost=portal.test:8443\r\nCaBundle=\r\n");
  // The settings file is looked up in the program's own folder.
  EXPECT_EQ(GetProductSettingsFile(), program.ProgramFolder() + L"dozuvazave.ini");
  EXPECT_EQ(GetProductSetting(ProductSetting::PortalHost), L"portal.test:8443");
  EXPECT_EQ(GetProductSetting(ProductSetting::CaBundle), L"");  // present but empty: the system store
  // A setting the file does not mention keeps its default.
  EXPECT_EQ(GetProductSetting(ProductSetting::ImageHost), L"127.0.0.1:47443");
  // An override still beats the file.
  SetProductSettingOverride(ProductSetting::PortalHost, L"override.test");
  EXPECT_EQ(GetProductSetting(ProductSetting::PortalHost), L"override.test");
}

TEST_F(ProductSettingsTest, CaBundleNamesAnExistingFile) {
  vztest::FakeProgramFolder program;
  vztest::WriteBytes(program.ProgramHost("devportal-ca.pem"), "pem");
  vztest::WriteBytes(program.root().Host("elsewhere/ca.pem"), "pem");
  struct Case {
    std::wstring value;
    std::string expected;
  };
  // Each value is tried as an override. A bare name resolves against the program folder; a host
  // path and a Windows path to the same file both give the host path; a missing name, an empty
  // value or a folder gives an empty result.
  const Case cases[] = {
      {ProductSettingDefault(ProductSetting::CaBundle), program.ProgramHost("devportal-ca.pem")},
      {L"missing.pem", ""},
      {L"", ""},
      {platform::text::Utf8ToWide(program.root().Host("elsewhere/ca.pem")), program.root().Host("elsewhere/ca.pem")},
      {program.root().Windows("elsewhere\\ca.pem"), program.root().Host("elsewhere/ca.pem")},
      {program.root().Windows("elsewhere"), ""},  // a folder
  };
  for (const auto& c : cases) {
    SetProductSettingOverride(ProductSetting::CaBundle, c.value);
    EXPECT_EQ(GetCaBundleFile(), c.expected) << platform::text::WideToUtf8(c.value);
  }
}

}  // namespace
}  // namespace foundation
