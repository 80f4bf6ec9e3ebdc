/*
 * Checks both SMBIOS readers against a FakeSysfs tree. GetSystemFirmwareTable must put the 8-byte
 * raw header in front of the DMI table, taking the version from either entry point form.
 * QueryRawSmbiosTables must build a type 1 structure from the product UUID. Each test builds its
 * own fake, and sources it leaves unset read as absent.
 */
#include "platform/sysinfo/firmware_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sysinfo/fake_sysfs.h"

namespace platform::sysinfo {
namespace {

std::vector<std::uint8_t> Fixture() {
  const char* source = std::getenv("VZ_SOURCE_DIR");
  if (source == nullptr) return {};  // run outside CTest: the size check below reports it
  return ReadTestFile(std::filesystem::path(source) / "platform/sysinfo/testdata/rsmb_example.bin");
}

// Builds a 24-byte SMBIOS 3.x entry point: the anchor, a zero checksum, length 24 at offset 6, and
// the given major and minor at offsets 7 and 8. The resize pads the rest with zeros.
std::vector<std::uint8_t> Sm3EntryPoint(std::uint8_t major, std::uint8_t minor) {
  std::vector<std::uint8_t> entry{'_', 'S', 'M', '3', '_', 0, 24, major, minor, 0, 1, 0};
  entry.resize(24);
  return entry;
}

TEST(FirmwareTable, GivesTheDmiTableBehindTheRawHeader) {
  const auto expected = Fixture();
  // The 103 bytes are the 8-byte header plus a 95-byte DMI table. The fake serves only the part
  // after the header, so the reader must rebuild the header byte for byte.
  ASSERT_EQ(expected.size(), 103u) << "VZ_SOURCE_DIR must name the source tree";
  FakeSysfs sysfs;
  sysfs.SetDmiTable({expected.begin() + kRawSmbiosHeaderSize, expected.end()});
  sysfs.SetEntryPoint(Sm3EntryPoint(3, 3));
  EXPECT_EQ(GetSystemFirmwareTable(), expected);
}

TEST(FirmwareTable, TakesTheVersionFromEitherEntryPointForm) {
  FakeSysfs sysfs;
  sysfs.SetDmiTable({0x7F, 4, 0, 0, 0, 0});
  std::vector<std::uint8_t> sm2{'_', 'S', 'M', '_', 0, 31, 2, 8};
  sm2.resize(31);
  sysfs.SetEntryPoint(sm2);
  auto table = GetSystemFirmwareTable();
  ASSERT_TRUE(table);
  // Worked header: calling method 0, then version 2.8 from bytes 6 and 7 of the 31-byte _SM_ entry
  // point, then DMI revision 0, then length 6 as a little-endian 32-bit value for the six-byte
  // table.
  EXPECT_EQ(std::vector<std::uint8_t>(table->begin(), table->begin() + 8),
            (std::vector<std::uint8_t>{0, 2, 8, 0, 6, 0, 0, 0}));
}

TEST(FirmwareTable, MissingSourcesReadAsNothing) {
  FakeSysfs sysfs;
  EXPECT_FALSE(GetSystemFirmwareTable());
  EXPECT_FALSE(QueryRawSmbiosTables());
  sysfs.SetProductUuid("not-a-uuid");
  EXPECT_FALSE(QueryRawSmbiosTables());
}

// The kernel prints the first three fields of a 2.6+ UUID swapped back; the fallback table stores them as the
// firmware does, so both sources give the same structure bytes.
TEST(FirmwareTable, FallbackStoresTheSystemUuidAsTheFirmwareDoes) {
  struct Case {
    std::vector<std::uint8_t> entryPoint;
    std::vector<std::uint8_t> stored;
  };
  const Case cases[] = {
      {Sm3EntryPoint(3, 0),
       {0x4C, 0x4C, 0x45, 0x44, 0x00, 0x42, 0x10, 0x34, 0x80, 0x52, 0xB4, 0xC0, 0x4F, 0x42, 0x34, 0x32}},
      {{}, {0x4C, 0x4C, 0x45, 0x44, 0x00, 0x42, 0x10, 0x34, 0x80, 0x52, 0xB4, 0xC0, 0x4F, 0x42, 0x34, 0x32}},
      {{'_', 'S', 'M', '_', 0, 31, 2, 5},
       {0x44, 0x45, 0x4C, 0x4C, 0x42, 0x00, 0x34, 0x10, 0x80, 0x52, 0xB4, 0xC0, 0x4F, 0x42, 0x34, 0x32}},
  };
  for (const auto& c : cases) {
    FakeSysfs sysfs;
    sysfs.SetProductUuid("44454c4c-4200-3410-8052-b4c04f423432");
    if (!c.entryPoint.empty()) {
      sysfs.SetEntryPoint(c.entryPoint);
    }
    auto table = QueryRawSmbiosTables();
    ASSERT_TRUE(table);
    ASSERT_GE(table->size(), kRawSmbiosHeaderSize + 24);
    const std::uint8_t* structure = table->data() + kRawSmbiosHeaderSize;
    EXPECT_EQ(structure[0], 1);
    EXPECT_GE(structure[1], 24);
    EXPECT_EQ(std::vector<std::uint8_t>(structure + 8, structure + 24), c.stored);
    // Reassembles the little-endian length field from header bytes 4 to 7.
    const std::uint32_t length = (*table)[4] | (*table)[5] << 8 | (*table)[6] << 16 | (*table)[7] << 24;
    EXPECT_EQ(length, table->size() - kRawSmbiosHeaderSize);
  }
}

}  // namespace
}  // namespace platform::sysinfo
