/*
 * Exercises the simulated version sources by installing configs with SetWindowsVersionConfig or
 * ParseWindowsVersionConfig and reading them back through the readers. The fixture's TearDown
 * restores the start-up config after each test, so a config installed by one test never reaches
 * the next.
 */
#include "platform/sysinfo/windows_version.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::sysinfo {
namespace {

class WindowsVersionTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetWindowsVersionConfig(); }
};

TEST_F(WindowsVersionTest, DefaultIsWindows10X64Workstation) {
  // Set explicitly so a VZ_WINDOWS_VERSION in the test environment cannot change the expected
  // defaults.
  SetWindowsVersionConfig(WindowsVersionConfig{});
  auto record = GetVersionEx(VersionRecord::Extended);
  ASSERT_TRUE(record);
  // Without a compatibility declaration Windows 10 shows itself as 6.2.9200.
  EXPECT_EQ(record->major, 6u);
  EXPECT_EQ(record->minor, 2u);
  EXPECT_EQ(record->build, 9200u);
  EXPECT_EQ(record->platformId, kPlatformWindowsNt);
  EXPECT_EQ(record->productType, kProductWorkstation);
  auto numbers = RtlGetNtVersionNumbers();
  ASSERT_TRUE(numbers);
  EXPECT_EQ(numbers->major, 10u);
  EXPECT_EQ(numbers->minor, 0u);
  // The mask drops the release flag bits, leaving 19045.
  EXPECT_EQ(numbers->build & 0xFFFF, 19045u);
  EXPECT_EQ(GetNativeProcessorArchitecture(), kArchitectureAmd64);
}

TEST_F(WindowsVersionTest, VersionsBelow62AreReportedAsTheyAre) {
  // 6.1 is below the 6.2 cut-off, so GetVersionEx passes the true minor and build through.
  WindowsVersionConfig win7;
  win7.major = 6;
  win7.minor = 1;
  win7.build = 7601;
  SetWindowsVersionConfig(win7);
  auto record = GetVersionEx(VersionRecord::Extended);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->minor, 1u);
  EXPECT_EQ(record->build, 7601u);
}

TEST_F(WindowsVersionTest, AbsentSourcesReadAsAbsent) {
  auto config = ParseWindowsVersionConfig("10.0.22631,no-rtl,no-native,no-extended");
  ASSERT_TRUE(config);
  SetWindowsVersionConfig(*config);
  EXPECT_FALSE(GetVersionEx(VersionRecord::Extended));
  auto plain = GetVersionEx(VersionRecord::Plain);
  ASSERT_TRUE(plain);
  // no-extended makes only the extended record fail; the plain record still reads, with
  // productType left at 0.
  EXPECT_EQ(plain->productType, 0);
  EXPECT_FALSE(RtlGetNtVersionNumbers());
  EXPECT_FALSE(GetNativeProcessorArchitecture());

  // unreadable makes even the plain record fail.
  SetWindowsVersionConfig(*ParseWindowsVersionConfig("10.0.1,unreadable"));
  EXPECT_FALSE(GetVersionEx(VersionRecord::Plain));
}

TEST_F(WindowsVersionTest, ResetTakesTheEnvironmentVariable) {
  ::setenv("VZ_WINDOWS_VERSION", "6.1.7601,server", 1);
  ResetWindowsVersionConfig();
  ::unsetenv("VZ_WINDOWS_VERSION");
  auto record = GetVersionEx(VersionRecord::Extended);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->minor, 1u);
  EXPECT_EQ(record->productType, kProductServer);
}

TEST_F(WindowsVersionTest, ParsesTheEnvironmentForm) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t major, minor, build;
    std::uint8_t productType;
    std::uint16_t architecture;
  };
  // The failing forms are a missing build, a non-numeric build, an unknown word and empty text.
  const Case cases[] = {
      {"10.0.22631", true, 10, 0, 22631, kProductWorkstation, kArchitectureAmd64},
      {"6.1.7601,server,x86", true, 6, 1, 7601, kProductServer, kArchitectureIntel},
      {"6.3.9600,dc,arm64", true, 6, 3, 9600, kProductDomainController, kArchitectureArm64},
      {"10.0", false, 0, 0, 0, 0, 0},
      {"10.0.x", false, 0, 0, 0, 0, 0},
      {"10.0.1,laptop", false, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto config = ParseWindowsVersionConfig(c.text);
    ASSERT_EQ(config.has_value(), c.ok) << c.text;
    if (!c.ok) {
      continue;
    }
    EXPECT_EQ(config->major, c.major) << c.text;
    EXPECT_EQ(config->minor, c.minor) << c.text;
    EXPECT_EQ(config->build, c.build) << c.text;
    EXPECT_EQ(config->productType, c.productType) << c.text;
    EXPECT_EQ(config->architecture, c.architecture) << c.text;
  }
}

}  // namespace
}  // namespace platform::sysinfo
