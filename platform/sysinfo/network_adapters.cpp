#include "platform/sysinfo/network_adapters.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/sysinfo/sysfs_root.h"

namespace platform::sysinfo {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMaxHardwareAddress = 32;  // the kernel's MAX_ADDR_LEN

// Kernel interface names are at most 15 bytes and never hold '/'.
bool IsPlainAdapterName(const std::string& name) {
  return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

fs::path AdapterFolder(const std::string& adapter) { return fs::path(GetSysfsRoot()) / "class" / "net" / adapter; }

std::optional<std::string> ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return std::nullopt;
  }
  return line;
}

long ReadIfIndex(const std::string& adapter) {
  auto text = ReadFirstLine(AdapterFolder(adapter) / "ifindex");
  if (!text) {
    return 0;
  }
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  return end != text->c_str() ? value : 0;
}

// The bus a device folder belongs to: the last component of its "subsystem" link when that link points into a
// "bus" folder; empty for class devices and folders without the link.
std::string BusOf(const fs::path& device) {
  std::error_code error;
  const fs::path target = fs::read_symlink(device / "subsystem", error);
  if (error || target.parent_path().filename() != "bus") {
    return {};
  }
  return target.filename().string();
}

AdapterBus BusKind(const std::string& bus) {
  if (bus == "pci") {
    return AdapterBus::Pci;
  }
  if (bus == "usb") {
    return AdapterBus::Usb;
  }
  return AdapterBus::Other;
}

bool IsZero(const HardwareAddress& address) {
  return std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; });
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<HardwareAddress> QueryByEthtool(const std::string& adapter) {
  Socket socket;
  if (socket.get() < 0) {
    return std::nullopt;
  }
  // The request is the header followed by room for the address the kernel writes after it.
  alignas(ethtool_perm_addr) std::uint8_t buffer[sizeof(ethtool_perm_addr) + kMaxHardwareAddress] = {};
  ethtool_perm_addr header{};
  header.cmd = ETHTOOL_GPERMADDR;
  header.size = kMaxHardwareAddress;
  std::memcpy(buffer, &header, sizeof header);
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, adapter.c_str(), adapter.size());
  ifr.ifr_data = reinterpret_cast<char*>(buffer);
  if (::ioctl(socket.get(), SIOCETHTOOL, &ifr) != 0) {
    return std::nullopt;
  }
  std::memcpy(&header, buffer, sizeof header);
  if (header.size < 6) {
    return std::nullopt;
  }
  HardwareAddress address;
  std::copy_n(buffer + sizeof header, address.size(), address.begin());
  return address;
}

std::optional<HardwareAddress> ParseAddressText(const std::string& text) {
  HardwareAddress address;
  unsigned parts[6];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                  &parts[5], &tail) != 6) {
    return std::nullopt;
  }
  std::copy(std::begin(parts), std::end(parts), address.begin());
  return address;
}

// The address file holds the current address; it is the permanent one only when the kernel says it was taken
// from the hardware (addr_assign_type 0), or when the kernel is too old to say.
std::optional<HardwareAddress> QueryByAddressFile(const std::string& adapter) {
  const fs::path folder = AdapterFolder(adapter);
  if (auto assignType = ReadFirstLine(folder / "addr_assign_type"); assignType && *assignType != "0") {
    return std::nullopt;
  }
  auto text = ReadFirstLine(folder / "address");
  return text ? ParseAddressText(*text) : std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> ListNetworkAdapters() {
  std::error_code error;
  fs::directory_iterator it(fs::path(GetSysfsRoot()) / "class" / "net", error);
  if (error) {
    return std::nullopt;
  }
  std::vector<std::pair<long, std::string>> indexed;
  // Stepped with an error code: an adapter that vanishes mid-listing must not throw out of the reader.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (IsPlainAdapterName(name)) {
      indexed.emplace_back(ReadIfIndex(name), std::move(name));
    }
  }
  if (error) {
    return std::nullopt;
  }
  std::sort(indexed.begin(), indexed.end());
  std::vector<std::string> names;
  for (auto& [index, name] : indexed) {
    names.push_back(std::move(name));
  }
  return names;
}

AdapterBus GetNetworkAdapterBus(const std::string& adapter) {
  if (!IsPlainAdapterName(adapter)) {
    return AdapterBus::None;
  }
  std::error_code error;
  const fs::path devicesRoot = fs::weakly_canonical(fs::path(GetSysfsRoot()) / "devices", error);
  fs::path device = fs::canonical(AdapterFolder(adapter) / "device", error);
  if (error) {
    return AdapterBus::None;  // no device behind it: a virtual adapter
  }
  for (; device != devicesRoot && device.has_relative_path(); device = device.parent_path()) {
    const std::string bus = BusOf(device);
    if (!bus.empty() && bus != "virtio") {
      return BusKind(bus);
    }
  }
  return AdapterBus::None;
}

std::optional<HardwareAddress> QueryPermanentAddress(const std::string& adapter) {
  if (!IsPlainAdapterName(adapter)) {
    return std::nullopt;
  }
  // Interfaces of a fake tree are unknown to the kernel (or, worse, name one of the machine's own).
  std::optional<HardwareAddress> address = IsRealSysfsRoot() ? QueryByEthtool(adapter) : std::nullopt;
  if (!address || IsZero(*address)) {
    address = QueryByAddressFile(adapter);
  }
  if (!address || IsZero(*address)) {
    return std::nullopt;
  }
  return address;
}

}  // namespace platform::sysinfo
