#include "platform/sysinfo/network_adapters.h"

#include <gtest/gtest.h>

#include "platform/sysinfo/fake_sysfs.h"
#include "platform/sysinfo/sysfs_root.h"

namespace platform::sysinfo {
namespace {

// A machine with the kinds of adapter the identifier has to tell apart.
class NetworkAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysfs_.AddDevice("pci0000:00/0000:00:03.0", "pci");
    sysfs_.AddDevice("pci0000:00/0000:00:03.0/virtio2", "virtio");
    sysfs_.AddDevice("pci0000:00/0000:00:19.0", "pci");
    sysfs_.AddDevice("pci0000:00/0000:00:14.0", "pci");
    sysfs_.AddDevice("pci0000:00/0000:00:14.0/usb1/1-1", "usb");
    sysfs_.AddDevice("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb");
    sysfs_.AddDevice("platform/soc/eth", "platform");
    sysfs_.AddDevice("pci0000:00/0000:00:1c.0", "pci");
    sysfs_.AddDevice("pci0000:00/0000:00:1c.0/net-without-bus", "");
    sysfs_.AddAdapter({"virtio0", 4, "02:fc:00:00:00:01", "0", "pci0000:00/0000:00:03.0/virtio2"});
    sysfs_.AddAdapter({"enp0s25", 2, "00:1a:2b:3c:4d:5e", "0", "pci0000:00/0000:00:19.0"});
    sysfs_.AddAdapter({"usb0", 5, "00:1a:2b:3c:4d:60", "0", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0"});
    sysfs_.AddAdapter({"end0", 6, "00:1a:2b:3c:4d:61", "0", "platform/soc/eth"});
    sysfs_.AddAdapter({"lo", 1, "00:00:00:00:00:00", "0", ""});
    sysfs_.AddAdapter({"veth7", 3, "5a:1f:71:a4:64:2b", "1", ""});
    sysfs_.AddAdapter({"oddly", 7, "00:1a:2b:3c:4d:62", "", "pci0000:00/0000:00:1c.0/net-without-bus"});
  }

  FakeSysfs sysfs_;
};

TEST_F(NetworkAdaptersTest, ListsEveryAdapterByInterfaceIndex) {
  auto adapters = ListNetworkAdapters();
  ASSERT_TRUE(adapters);
  EXPECT_EQ(*adapters, (std::vector<std::string>{"lo", "enp0s25", "veth7", "virtio0", "usb0", "end0", "oddly"}));
}

TEST_F(NetworkAdaptersTest, TellsTheBusBehindEachAdapter) {
  const std::pair<const char*, AdapterBus> cases[] = {
      {"enp0s25", AdapterBus::Pci},
      {"virtio0", AdapterBus::Pci},  // the virtio transport is looked through to its PCI function
      {"usb0", AdapterBus::Usb},
      {"end0", AdapterBus::Other},
      {"lo", AdapterBus::None},
      {"veth7", AdapterBus::None},
      {"oddly", AdapterBus::Pci},  // a folder without a bus link is passed over on the way up
      {"missing", AdapterBus::None},
      {"..", AdapterBus::None},
      {"../../devices", AdapterBus::None},
  };
  for (const auto& [name, bus] : cases) {
    EXPECT_EQ(GetNetworkAdapterBus(name), bus) << name;
  }
}

TEST_F(NetworkAdaptersTest, ReadsOnlyPermanentNonZeroAddresses) {
  EXPECT_EQ(QueryPermanentAddress("enp0s25"), (HardwareAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ(QueryPermanentAddress("oddly"), (HardwareAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x62}));
  EXPECT_FALSE(QueryPermanentAddress("lo"));       // all zeros: no address
  EXPECT_FALSE(QueryPermanentAddress("veth7"));    // a random address is not a permanent one
  EXPECT_FALSE(QueryPermanentAddress("missing"));
  EXPECT_FALSE(QueryPermanentAddress("../../x"));
}

TEST(NetworkAdaptersOnThisMachine, ReadWithoutFailing) {
  ResetSysfsRoot();
  auto adapters = ListNetworkAdapters();
  ASSERT_TRUE(adapters);
  for (const auto& name : *adapters) {
    // Whatever the machine has, the readers answer; a PCI adapter here normally has a permanent address.
    if (GetNetworkAdapterBus(name) == AdapterBus::Pci) {
      EXPECT_TRUE(QueryPermanentAddress(name).has_value()) << name;
    }
  }
}

}  // namespace
}  // namespace platform::sysinfo
