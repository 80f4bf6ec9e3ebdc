/*
 * Tests of the machine identifier run against a FakeSysfs that each test builds in scope before
 * calling the functions under test. The fake supplies the devices, adapters, DMI table and product
 * UUID those functions see. A fixture firmware table is read from the source tree; it holds one
 * type-1 structure, and the expected identifiers and hashes follow from it. The cases cover the
 * fixed encoding, reading order and capacity, creation and checking as hardware changes, and the
 * bounds of the firmware walk.
 */
#include "service/machine_uuid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sysinfo/fake_sysfs.h"
#include "platform/sysinfo/firmware_table.h"
#include "platform/sysinfo/network_adapters.h"
#include "service/checksums.h"

namespace service {
namespace {

using platform::sysinfo::FakeSysfs;

std::vector<std::uint8_t> RsmbFixture() {
  // VZ_SOURCE_DIR must name the source root when the tests run.
  return platform::sysinfo::ReadTestFile(std::filesystem::path(std::getenv("VZ_SOURCE_DIR")) /
                                         "platform/sysinfo/testdata/rsmb_example.bin");
}

// Two PCI adapters, a USB one and a virtual one; the firmware table of the fixture.
void AddMachine(FakeSysfs& sysfs, const std::string& secondAddress = "00:1a:2b:3c:4d:5f", bool withFirmware = true) {
  // Only eno1 and eno2 hang off PCI devices. lo has no device and usb0 sits on the USB bus, so
  // exactly two addresses are read.
  sysfs.AddDevice("pci0000:00/0000:00:19.0", "pci");
  sysfs.AddDevice("pci0000:00/0000:00:1a.0", "pci");
  sysfs.AddDevice("pci0000:00/0000:00:14.0/usb1/1-1", "usb");
  sysfs.AddAdapter({"lo", 1, "00:00:00:00:00:00", "0", ""});
  sysfs.AddAdapter({"usb0", 2, "00:1a:2b:3c:4d:99", "0", "pci0000:00/0000:00:14.0/usb1/1-1"});
  sysfs.AddAdapter({"eno1", 3, "00:1a:2b:3c:4d:5e", "0", "pci0000:00/0000:00:19.0"});
  sysfs.AddAdapter({"eno2", 4, secondAddress, "0", "pci0000:00/0000:00:1a.0"});
  if (withFirmware) {
    const auto raw = RsmbFixture();
    // The first 8 bytes are the fixture's raw header; the DMI table is given the structures only.
    // GetSmbiosSystemUuids still finds the UUID, so the header is expected back at the raw level.
    sysfs.SetDmiTable({raw.begin() + 8, raw.end()});
  }
}

TEST(MachineUuid, EncodesTheKnownRecord) {
  const MachineUuidRecord record{{0x7175, 0x4116, 0x35FA}, 1700000000};
  // A fixed record pins the whole encoding. Changing the byte layout, the CRC or the character
  // swaps changes this string, and the decode must round-trip it.
  EXPECT_EQ(EncodeMachineUuid(record), "dXEWQfo1APFTZXEO");
  auto decoded = DecodeMachineUuid("dXEWQfo1APFTZXEO");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->words, record.words);
  EXPECT_EQ(decoded->creationTime, record.creationTime);
}

TEST(MachineUuid, ReadsHardwareIdentifiersInOrder) {
  FakeSysfs sysfs;
  AddMachine(sysfs);
  std::vector<std::string> macs;
  ASSERT_TRUE(GetMacAddresses(macs));
  // Colons become dashes and hex turns uppercase, in adapter index order. A capacity of 1 keeps
  // only the first address.
  EXPECT_EQ(macs, (std::vector<std::string>{"00-1A-2B-3C-4D-5E", "00-1A-2B-3C-4D-5F"}));
  ASSERT_TRUE(GetMacAddresses(macs, 1));
  EXPECT_EQ(macs.size(), 1u);
  std::vector<std::string> uuids;
  ASSERT_TRUE(GetSmbiosSystemUuids(uuids));
  EXPECT_EQ(uuids, (std::vector<std::string>{"44454c4c34104200c0b452803234424f"}));
}

TEST(MachineUuid, FirmwareUuidFallsBackToTheSystemUuid) {
  FakeSysfs sysfs;
  std::vector<std::string> uuids;
  // With no firmware table and no product UUID there is no source, so the result is false.
  EXPECT_FALSE(GetSmbiosSystemUuids(uuids));
  sysfs.SetProductUuid("44454c4c-4200-3410-8052-b4c04f423432");
  ASSERT_TRUE(GetSmbiosSystemUuids(uuids));
  // The product-UUID fallback gives the same text as the firmware table for the same machine, so
  // the words do not depend on which source answered.
  EXPECT_EQ(uuids, (std::vector<std::string>{"44454c4c34104200c0b452803234424f"}));
}

TEST(MachineUuid, MakesWordsFromAdaptersThenFirmware) {
  FakeSysfs sysfs;
  AddMachine(sysfs);
  std::string uuid;
  ASSERT_TRUE(MakeMachineUuid(uuid));
  ASSERT_EQ(uuid.size(), 16u);
  EXPECT_EQ(uuid.find_first_of("+/="), std::string::npos);
  auto record = DecodeMachineUuid(uuid);
  ASSERT_TRUE(record);
  // These words equal the known record's, so on this machine a new identifier hashes eno1, eno2
  // and then the firmware UUID.
  EXPECT_EQ(record->words, (std::array<std::uint16_t, 3>{0x7175, 0x4116, 0x35FA}));
  EXPECT_GT(record->creationTime, 1700000000u);
  EXPECT_TRUE(CheckMachineUuid(uuid));
}

TEST(MachineUuid, TakesAtMostThreeAdaptersBeforeTheFirmware) {
  const char* addresses[] = {"00:1a:2b:3c:4d:01", "00:1a:2b:3c:4d:02", "00:1a:2b:3c:4d:03", "00:1a:2b:3c:4d:04"};
  FakeSysfs sysfs;
  for (int i = 0; i < 4; ++i) {
    const std::string device = "pci0000:00/0000:00:1" + std::to_string(i) + ".0";
    sysfs.AddDevice(device, "pci");
    sysfs.AddAdapter({"eno" + std::to_string(i + 1), i + 2, addresses[i], "0", device});
  }
  const auto raw = RsmbFixture();
  sysfs.SetDmiTable({raw.begin() + 8, raw.end()});
  std::vector<std::string> macs;
  ASSERT_TRUE(GetMacAddresses(macs));
  // All four addresses are read because capacity defaults to 6, yet only the first three reach the
  // record, and the firmware is never hashed.
  ASSERT_EQ(macs.size(), 4u);

  std::string uuid;
  ASSERT_TRUE(MakeMachineUuid(uuid));
  const auto record = DecodeMachineUuid(uuid);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->words, (std::array<std::uint16_t, 3>{Crc16Xmodem(macs[0]), Crc16Xmodem(macs[1]),
                                                         Crc16Xmodem(macs[2])}));
}

TEST(MachineUuid, AFakeTreeNeverAsksTheKernelForAnAddress) {
  // Adapters of the fake tree named like this machine's own: the kernel would answer for the real ones.
  const auto ownAdapters = platform::sysinfo::ListNetworkAdapters();
  ASSERT_TRUE(ownAdapters);
  FakeSysfs sysfs;
  sysfs.AddDevice("pci0000:00/0000:00:19.0", "pci");
  std::vector<std::string> expected;
  int index = 1;
  // Real adapter names carry fake addresses. If the permanent-address query reached the kernel,
  // the list would differ from expected. A capacity of 64 lets every adapter in.
  for (const std::string& name : *ownAdapters) {
    char address[32];
    std::snprintf(address, sizeof address, "0e:00:00:00:00:%02x", index);
    sysfs.AddAdapter({name, index, address, "0", "pci0000:00/0000:00:19.0"});
    std::snprintf(address, sizeof address, "0E-00-00-00-00-%02X", index);
    expected.push_back(address);
    ++index;
  }
  std::vector<std::string> macs;
  ASSERT_TRUE(GetMacAddresses(macs, 64));
  EXPECT_EQ(macs, expected);
}

TEST(MachineUuid, ChecksAgainstTheHardwarePresentNow) {
  const std::string stored = "dXEWQfo1APFTZXEO";  // words of eno1, eno2 and the fixture's firmware UUID
  std::string badCheck = stored;
  // The last character carries the low bits of the check, so changing it breaks the check.
  badCheck[15] = badCheck[15] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string uuid;
    std::string secondAddress;
    bool withFirmware;
    bool valid;
  };
  const Case cases[] = {
      {"same hardware", stored, "00:1a:2b:3c:4d:5f", true, true},
      {"one adapter replaced", stored, "00:1a:2b:3c:4d:77", true, true},
      {"firmware gone", stored, "00:1a:2b:3c:4d:5f", false, true},
      {"15 characters", stored.substr(0, 15), "00:1a:2b:3c:4d:5f", true, false},
      {"17 characters", stored + "A", "00:1a:2b:3c:4d:5f", true, false},
      {"check value", badCheck, "00:1a:2b:3c:4d:5f", true, false},
      {"outside the alphabet", "dXEWQfo1APFT*XEO", "00:1a:2b:3c:4d:5f", true, false},
  };
  for (const auto& c : cases) {
    FakeSysfs sysfs;
    AddMachine(sysfs, c.secondAddress, c.withFirmware);
    EXPECT_EQ(CheckMachineUuid(c.uuid), c.valid) << c.what;
  }
  // Every identifier replaced: the first adapter changes too.
  FakeSysfs sysfs;
  sysfs.AddDevice("pci0000:00/0000:00:19.0", "pci");
  // One adapter with a new address and no firmware table: no hash matches any stored word.
  sysfs.AddAdapter({"eno1", 3, "00:1a:2b:3c:4d:01", "0", "pci0000:00/0000:00:19.0"});
  EXPECT_FALSE(CheckMachineUuid(stored));
}

TEST(MachineUuid, WithoutHardwareTheIdentifierFailsItsNextCheck) {
  // An empty fake has no adapters and no firmware, so all three words are random; the identifier
  // decodes but fails its check.
  FakeSysfs sysfs;
  std::string uuid;
  ASSERT_TRUE(MakeMachineUuid(uuid));
  EXPECT_TRUE(DecodeMachineUuid(uuid));
  EXPECT_FALSE(CheckMachineUuid(uuid));
}

TEST(MachineUuid, FirmwareWalkStaysInsideTheTable) {
  // The fixture: header, type 0 at 8, type 1 (length 27) at 51, end of table at 97.
  const auto fixture = RsmbFixture();
  constexpr std::size_t kType1 = 51;
  std::vector<std::uint8_t> shortType1 = fixture;
  // 16 is at least the 4-byte header, so the walk goes on, but it is below 24, so no UUID is
  // taken.
  shortType1[kType1 + 1] = 0x10;  // the type-1 structure claims 16 bytes: no UUID in it
  std::vector<std::uint8_t> tinyLength = fixture;
  // The first structure's length of 2 stops the walk before it reaches the type 1.
  tinyLength[8 + 1] = 2;  // a length below the structure header ends the walk
  // The type 1 and its UUID fit, but its strings lose their double NUL, so the UUID is found and
  // the string skip then ends the walk.
  std::vector<std::uint8_t> noTerminator(fixture.begin(), fixture.begin() + kType1 + 27 + 4);  // strings cut off
  std::vector<std::uint8_t> twoTables = fixture;
  // The type-1 structure and its strings are copied in front of the 6-byte end-of-table structure,
  // so the walk meets two UUIDs before type 127.
  twoTables.insert(twoTables.end() - 6, fixture.begin() + kType1, fixture.end() - 6);  // the type-1 twice
  struct Case {
    const char* what;
    std::vector<std::uint8_t> table;
    std::size_t capacity;
    std::size_t found;
  };
  const Case cases[] = {
      {"fixture", fixture, 6, 1},
      {"short type 1", shortType1, 6, 0},
      {"tiny length", tinyLength, 6, 0},
      {"unterminated strings", noTerminator, 6, 1},
      {"cut inside the type 1", std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + kType1 + 20), 6, 0},
      {"header only", std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + 8), 6, 0},
      {"empty", {}, 6, 0},
      {"two, room for two", twoTables, 6, 2},
      {"two, room for one", twoTables, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSmbiosSystemUuids(c.table, c.capacity).size(), c.found) << c.what;
  }
}

}  // namespace
}  // namespace service
