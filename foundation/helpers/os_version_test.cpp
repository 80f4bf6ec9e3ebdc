/*
 * Drives the version code through a configurable platform description. Each row sets a
 * WindowsVersionConfig, forgets the kept values and checks the resulting code. The tests cover the
 * whole code table, the kernel-file fallback (using a patched test executable placed in a fake
 * system folder), the bitness mapping, and that a known code is kept while 0 is retried. TearDown
 * restores the platform description and forgets the kept values, so later tests see a fresh
 * machine.
 */
#include "foundation/helpers/os_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sysinfo/windows_version.h"
#include "testing/fake_program.h"
#include "testing/file_helpers.h"

namespace {

namespace sysinfo = platform::sysinfo;

class OsVersionTest : public testing::Test {
 protected:
  void TearDown() override {
    sysinfo::ResetWindowsVersionConfig();
    ForgetOsVersionForTesting();
  }

  // Without the forget step, GetOsVersionCode would return the code kept from the previous row.
  static void Describe(const sysinfo::WindowsVersionConfig& config) {
    sysinfo::SetWindowsVersionConfig(config);
    ForgetOsVersionForTesting();
  }
};

// Defaults to a workstation. The other fields keep WindowsVersionConfig's defaults, which the rows
// expect to describe an x64 machine with the ntdll reader.
sysinfo::WindowsVersionConfig Nt(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                                 std::uint8_t product = sysinfo::kProductWorkstation) {
  sysinfo::WindowsVersionConfig config;
  config.major = major;
  config.minor = minor;
  config.build = build;
  config.productType = product;
  return config;
}

// The build field carries the 9x version in its high word.
sysinfo::WindowsVersionConfig Win9x(std::uint32_t buildField) {
  sysinfo::WindowsVersionConfig config;
  config.platformId = sysinfo::kPlatformWindows9x;
  config.major = 4;
  config.build = buildField;
  return config;
}

// Copies the config, lets the lambda change fields, and returns the copy.
template <class Change>
sysinfo::WindowsVersionConfig With(sysinfo::WindowsVersionConfig config, Change change) {
  change(config);
  return config;
}

TEST_F(OsVersionTest, CodeForEveryRowOfTheTable) {
  vztest::FakeProgramFolder program;  // a system folder without ntoskrnl.exe
  struct Row {
    const char* what;
    sysinfo::WindowsVersionConfig config;
    int code;
  };
  // 10.1 and 11.0 fall through to 10, since only 10.0 is split by build. Build 21995 itself stays
  // 12. The Win32s platform and a server from 6.2 on give 0.
  const Row rows[] = {
      {"95", Win9x(0x040003B6), 1},
      {"98", Win9x(0x040A08AE), 1},
      {"Me", Win9x(0x045A0BB8), 2},
      {"Win32s", With(Nt(3, 1, 0), [](auto& c) { c.platformId = sysinfo::kPlatformWin32s; }), 0},
      {"NT 3.51", Nt(3, 51, 1057), 4},
      {"NT 4", Nt(4, 0, 1381), 4},
      {"2000", Nt(5, 0, 2195), 3},
      {"XP", Nt(5, 1, 2600), 6},
      {"2003", Nt(5, 2, 3790, sysinfo::kProductServer), 5},
      {"NT 5.3", Nt(5, 3, 0), 0},
      {"Vista", Nt(6, 0, 6002), 7},
      {"Server 2008", Nt(6, 0, 6002, sysinfo::kProductServer), 9},
      {"7", Nt(6, 1, 7601), 8},
      {"Server 2008 R2", Nt(6, 1, 7601, sysinfo::kProductDomainController), 9},
      {"8", Nt(6, 2, 9200), 10},
      {"8.1", Nt(6, 3, 9600), 11},
      {"10 preview 6.4", Nt(6, 4, 9841), 12},
      {"10", Nt(10, 0, 19045), 12},
      {"10 last", Nt(10, 0, 21995), 12},
      {"11", Nt(10, 0, 22631), 13},
      {"10.1", Nt(10, 1, 30000), 10},
      {"11.0", Nt(11, 0, 1), 10},
      {"Server 2019", Nt(10, 0, 17763, sysinfo::kProductServer), 0},
      {"plain record only", With(Nt(10, 0, 19045), [](auto& c) { c.extendedRecordReadable = false; }), 0},
      {"plain record 6.1", With(Nt(6, 1, 7601), [](auto& c) { c.extendedRecordReadable = false; }), 9},
      {"unreadable", With(Nt(10, 0, 19045), [](auto& c) { c.versionReadable = false; }), 0},
      {"no ntdll reader, no ntoskrnl", With(Nt(10, 0, 22631), [](auto& c) { c.hasNtVersionNumbers = false; }), 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Describe(row.config);
    EXPECT_EQ(GetOsVersionCode(), row.code);
  }
}

// A program file whose version resource says 2.3.4.5; the most significant version word sits at kVersionMsAt.
constexpr std::size_t kVersionMsAt = 0x290;

// Reads the checked-in executable from the tree named by VZ_SOURCE_DIR and writes versionMs over
// the four bytes at kVersionMsAt, least significant byte first. A file that is too short or absent
// comes back unpatched, so the size assertion can fail.
std::string ProgramWithFileVersion(std::uint32_t versionMs) {
  const char* source = std::getenv("VZ_SOURCE_DIR");
  std::string image =
      vztest::ReadBytes(std::string(source ? source : ".") + "/foundation/helpers/testdata/version-2.3.exe")
          .value_or("");
  if (image.size() < kVersionMsAt + 4) return image;
  for (int i = 0; i < 4; ++i) image[kVersionMsAt + i] = static_cast<char>(versionMs >> (8 * i));
  return image;
}

TEST_F(OsVersionTest, WithoutTheNtdllReaderTheKernelFileVersionGivesMajorAndMinor) {
  vztest::FakeProgramFolder program;
  // Any size other than 752 means the executable was not found, and the rows would test nothing.
  ASSERT_EQ(ProgramWithFileVersion(0x00020003).size(), 752u) << "VZ_SOURCE_DIR must name the source tree";
  struct Row {
    const char* what;
    std::uint32_t kernelVersionMs;
    int code;
  };
  // The high word is the major and the low word the minor: 0x00060003 reads as 6.3 and gives 11,
  // while 2.3 is neither 6 nor 10 and gives 10.
  const Row rows[] = {
      {"8.1", 0x00060003, 11},
      {"6.4", 0x00060004, 12},
      {"10 (the build counts as 0)", 0x000A0000, 12},
      {"6.2", 0x00060002, 10},
      {"2.3", 0x00020003, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The kernel file is rewritten for each row before the record is described, so each reading
    // sees that row's version.
    vztest::WriteBytes(program.DriveCHost("windows/system32/ntoskrnl.exe"), ProgramWithFileVersion(row.kernelVersionMs));
    // The record says 10.0 build 22631, which would give 13 if its build were believed.
    Describe(With(Nt(10, 0, 22631), [](auto& c) { c.hasNtVersionNumbers = false; }));
    EXPECT_EQ(GetOsVersionCode(), row.code);
  }
}

TEST_F(OsVersionTest, BitnessMapsTheCodeAndAddsOneOnA64BitSystem) {
  struct Row {
    const char* what;
    sysinfo::WindowsVersionConfig config;
    int sversion;
  };
  // XP on x86 (code 6 maps to 1) and 2003 on x64 (code 5 maps to 0, plus 1) both give 1. 2000 is
  // code 3 and maps to 0. An ia64 Windows 11 gives 15 + 1.
  const Row rows[] = {
      {"10 x64", Nt(10, 0, 19045), 14},
      {"10 x86", With(Nt(10, 0, 19045), [](auto& c) { c.architecture = sysinfo::kArchitectureIntel; }), 13},
      {"10 arm64 counts as 32-bit", With(Nt(10, 0, 19045), [](auto& c) { c.architecture = sysinfo::kArchitectureArm64; }), 13},
      {"11 ia64", With(Nt(10, 0, 22631), [](auto& c) { c.architecture = sysinfo::kArchitectureIa64; }), 16},
      {"no native reader", With(Nt(10, 0, 19045), [](auto& c) { c.hasNativeSystemInfo = false; }), 13},
      {"XP x86", With(Nt(5, 1, 2600), [](auto& c) { c.architecture = sysinfo::kArchitectureIntel; }), 1},
      {"XP x64 shares the value", Nt(5, 2, 3790), 1},
      {"Vista x64", Nt(6, 0, 6002), 4},
      {"7 x64", Nt(6, 1, 7601), 6},
      {"2008 x64", Nt(6, 0, 6002, sysinfo::kProductServer), 8},
      {"8 x64", Nt(6, 2, 9200), 10},
      {"8.1 x64", Nt(6, 3, 9600), 12},
      {"2000", With(Nt(5, 0, 2195), [](auto& c) { c.architecture = sysinfo::kArchitectureIntel; }), 0},
      {"server 2019 x64", Nt(10, 0, 17763, sysinfo::kProductServer), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Describe(row.config);
    EXPECT_EQ(GetOsCodeWithBitness(), row.sversion);
  }
}

TEST_F(OsVersionTest, KeepsTheFirstReadingButRetriesAnUnknownCode) {
  Describe(Nt(6, 1, 7601));
  EXPECT_EQ(GetOsVersionCode(), 8);
  sysinfo::SetWindowsVersionConfig(Nt(10, 0, 22631));
  // The platform changes without Describe, so the kept 8 is returned.
  EXPECT_EQ(GetOsVersionCode(), 8);

  Describe(With(Nt(10, 0, 19045), [](auto& c) { c.versionReadable = false; }));
  EXPECT_EQ(GetOsVersionCode(), 0);
  sysinfo::SetWindowsVersionConfig(Nt(10, 0, 22631));
  // 0 counts as unknown, so this call recomputes and sees build 22631.
  EXPECT_EQ(GetOsVersionCode(), 13);
}

}  // namespace
