/*
 * Tests CClientService in a fake program folder on a fake sysfs machine, so each test starts
 * without a settings file and with a known network adapter. The tests cover restoring the stored
 * key, the defaults written on a first run, reading and mending each settings value, the
 * byte-limited service date, the base address, and a settings path that cannot be written. Test
 * data files come from service/testdata under the source tree named by VZ_SOURCE_DIR.
 */
#include "service/client_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/config/product_settings.h"
#include "platform/sysinfo/fake_sysfs.h"
#include "platform/text/text.h"
#include "service/machine_uuid.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace service {
namespace {

std::string TestData(const std::string& name) {
  return *vztest::ReadBytes((std::filesystem::path(std::getenv("VZ_SOURCE_DIR")) / "service/testdata" / name).string());
}

// A program folder of its own and a machine with one PCI adapter (00-1A-2B-3C-4D-5E, the first word of the
// fixture identifier dXEWQfo1APFTZXEO).
class ClientServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is registered first so the adapter added next can name its path.
    sysfs_.AddDevice("pci0000:00/0000:00:19.0", "pci");
    sysfs_.AddAdapter({"eno1", 2, "00:1a:2b:3c:4d:5e", "0", "pci0000:00/0000:00:19.0"});
  }
  // Overrides are process-wide; clearing them keeps one test's key or host from reaching the next.
  void TearDown() override { foundation::ClearProductSettingOverrides(); }

  std::string IniPath() const { return program_.ProgramHost("dozuvazave.ini"); }

  vztest::FakeProgramFolder program_;
  platform::sysinfo::FakeSysfs sysfs_;
};

TEST_F(ClientServiceTest, RestoresTheStoredKeyAndThePaths) {
  EXPECT_EQ(RestoreServiceKey(TestData("stored_key_text.txt")), TestData("test_service_public.pem"));
  // The override must be set before the constructor runs, since the key is read only there.
  foundation::SetProductSettingOverride(foundation::ProductSetting::ServiceKey,
                                        platform::text::Utf8ToWide(TestData("stored_key_text.txt")));
  CClientService client;
  EXPECT_EQ(client.ServiceKey(), TestData("test_service_public.pem"));
  EXPECT_EQ(client.SettingsFile(), program_.ProgramFolder() + L"dozuvazave.ini");
  EXPECT_EQ(client.UpdaterPath(), program_.ProgramFolder() + L"AutoUpdater.exe");
  // The built-in default is the devportal's key in the same form.
  foundation::ClearProductSettingOverrides();
  EXPECT_EQ(CClientService().ServiceKey(), TestData("test_service_public.pem"));
}

TEST_F(ClientServiceTest, FirstRunWritesTheDefaults) {
  // The fresh fake folder has no settings file, so every value takes its default.
  CClientService client;
  ASSERT_TRUE(client.LoadIniSettings());
  EXPECT_EQ(client.SoftId(), 1000);
  EXPECT_EQ(client.Version(), 103);
  EXPECT_EQ(client.Channel(), 0);
  EXPECT_EQ(client.VersionShow(), "1.0.11.72702");
  EXPECT_TRUE(CheckMachineUuid(client.Uuid()));
  // Exact bytes: keys in the order they are written, CR LF line ends, and no channel line, since
  // LoadIniSettings never writes one.
  EXPECT_EQ(vztest::ReadBytes(IniPath()), "[soft]\r\nid=1000\r\nversion=103\r\nversionShow=1.0.11.72702\r\n"
                                          "[config]\r\nuuid=" + client.Uuid() + "\r\n");
}

TEST_F(ClientServiceTest, ReadsAndMendsTheSettingsFile) {
  struct Case {
    const char* what;
    std::string ini;
    int softId, version, channel;
    std::string versionShow;
    bool uuidKept;
    bool fileUnchanged;
  };
  // Shared by most cases: a valid versionShow and the [config] header; each case appends its own
  // uuid line.
  const std::string full = "versionShow=2.0\r\n[config]\r\n";
  // fileUnchanged is true only where nothing needed mending: an id or version below 1, or any
  // rejected uuid, causes a write.
  const Case cases[] = {
      {"all valid", "[soft]\r\nid=7\r\nversion=9\r\nchannel=3\r\n" + full + "uuid=dXEWQfo1APFTZXEO\r\n", 7, 9, 3, "2.0",
       true, true},
      {"negative id", "[soft]\r\nid=-5\r\nversion=9\r\n" + full + "uuid=dXEWQfo1APFTZXEO\r\n", 1000, 9, 0, "2.0", true,
       false},
      {"zero version", "[soft]\r\nid=7\r\nversion=0\r\n" + full + "uuid=dXEWQfo1APFTZXEO\r\n", 7, 103, 0, "2.0", true,
       false},
      {"uuid of another machine", "[soft]\r\nid=7\r\nversion=9\r\n" + full + "uuid=AAAAAAAAAAAAAAAA\r\n", 7, 9, 0, "2.0",
       false, false},
      {"uuid too long", "[soft]\r\nid=7\r\nversion=9\r\n" + full + "uuid=" + std::string(39, 'A') + "\r\n", 7, 9, 0,
       "2.0", false, false},
      {"uuid of 15", "[soft]\r\nid=7\r\nversion=9\r\n" + full + "uuid=dXEWQfo1APFTZXE\r\n", 7, 9, 0, "2.0", false,
       false},
      // 60 bytes of code page 936 text: cut to whole characters within 49 bytes
      {"long versionShow", "[soft]\r\nid=7\r\nversion=9\r\nversionShow=" + std::string(30 * 2, '\0') +
                               "\r\n[config]\r\nuuid=dXEWQfo1APFTZXEO\r\n",
       7, 9, 0, "", true, true},
  };
  // Taken by value so the long versionShow case can rewrite its own copy.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    // The 60 NUL bytes mark where 30 two-byte characters go; 48 bytes (24 characters) are kept,
    // since a 25th would need bytes 49 and 50 against the 49-byte limit.
    if (std::string(c.what) == "long versionShow") {
      std::string chinese;
      for (int i = 0; i < 30; ++i) {
        chinese += "\xD6\xD0";  // 中
      }
      c.ini.replace(c.ini.find(std::string(60, '\0')), 60, chinese);
      c.versionShow = chinese.substr(0, 48);
    }
    vztest::WriteBytes(IniPath(), c.ini);
    CClientService client;
    client.LoadIniSettings();
    EXPECT_EQ(client.SoftId(), c.softId);
    EXPECT_EQ(client.Version(), c.version);
    EXPECT_EQ(client.Channel(), c.channel);
    EXPECT_EQ(client.VersionShow(), c.versionShow);
    EXPECT_EQ(client.Uuid() == "dXEWQfo1APFTZXEO", c.uuidKept);
    EXPECT_TRUE(CheckMachineUuid(client.Uuid()));
    EXPECT_EQ(vztest::ReadBytes(IniPath()) == c.ini, c.fileUnchanged);
    // In every case the identifier in use is also the one stored in the file.
    EXPECT_NE(vztest::ReadBytes(IniPath())->find("uuid=" + client.Uuid()), std::string::npos);
  }
}

TEST_F(ClientServiceTest, ServiceDateKeepsAtMost19BytesOfWholeCharacters) {
  const std::string zhong = "\xD6\xD0";  // 中
  const struct {
    std::string sent;
    std::string kept;
  } cases[] = {
      {"2024-03-05 12:34:56.789", "2024-03-05 12:34:56"},
      {"2024-03-05 12:34:56", "2024-03-05 12:34:56"},
      {"", ""},
      {"2024-03-05 12:34:5" + zhong, "2024-03-05 12:34:5"},  // a two-byte character across the end stays out
      {"2024-03-05 12:34:" + zhong, "2024-03-05 12:34:" + zhong},
  };
  // One object for all cases, each SetCurDate replacing the last; 17 bytes plus a two-byte
  // character make exactly 19, so the last case keeps the character whole.
  CClientService client;
  for (const auto& c : cases) {
    client.SetCurDate(c.sent);
    EXPECT_EQ(client.CurDate(), c.kept) << c.sent;
  }
}

TEST_F(ClientServiceTest, BaseAddressIsTheSecureSchemeOfTheHostSetting) {
  // The host text, port included, sits unchanged between the scheme and the trailing slash.
  foundation::SetProductSettingOverride(foundation::ProductSetting::ClientServiceHost, L"cs.example.test:8443");
  EXPECT_EQ(CClientService::ClientServiceBaseAddress(), "https://cs.example.test:8443/");
}

TEST_F(ClientServiceTest, AnUnwritableFileKeepsTheDefaultsInMemory) {
  // A directory at the file's path means no setting can be written back.
  std::filesystem::create_directory(IniPath());  // a folder where the file should be
  CClientService client;
  EXPECT_TRUE(client.LoadIniSettings());
  EXPECT_EQ(client.SoftId(), 1000);
  // A fresh identifier is still made and kept in memory even though it cannot be saved.
  EXPECT_EQ(client.Uuid().size(), 16u);
}

}  // namespace
}  // namespace service
