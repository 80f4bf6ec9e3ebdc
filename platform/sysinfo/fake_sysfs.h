#pragma once
// A fake /sys tree in a temporary folder for tests of the hardware readers: network adapters with their device
// chains and addresses, the DMI table and the system UUID. The readers are pointed at it while it lives.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::sysinfo {

class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  // A device folder under devices/ (path relative to it, e.g. "pci0000:00/0000:00:03.0") on the given bus
  // ("pci", "usb", "virtio"...); an empty bus makes a folder without a subsystem link.
  void AddDevice(const std::string& path, const std::string& bus);

  // An adapter under class/net. An empty device path makes a virtual adapter (no device link); an empty
  // assignType leaves out the addr_assign_type file.
  struct Adapter {
    std::string name;
    int ifindex = 0;
    std::string address;          // "aa:bb:cc:dd:ee:ff"
    std::string assignType = "0";
    std::string devicePath;       // relative to devices/
  };
  void AddAdapter(const Adapter& adapter);

  void SetDmiTable(const std::vector<std::uint8_t>& table);
  void SetEntryPoint(const std::vector<std::uint8_t>& entryPoint);
  void SetProductUuid(const std::string& text);

  const std::filesystem::path& root() const { return root_; }

 private:
  void WriteFile(const std::filesystem::path& relative, const std::string& content);

  std::filesystem::path root_;
};

// The bytes of a file of a test data folder.
std::vector<std::uint8_t> ReadTestFile(const std::filesystem::path& file);

}  // namespace platform::sysinfo
