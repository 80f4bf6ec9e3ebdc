#pragma once
// Network adapters as the machine identifier reads them: the adapters in a stable order, the bus each one sits
// on, and the permanent (factory) hardware address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::sysinfo {

// Every adapter the system knows (up or down, virtual ones included), ordered by interface index.
// nullopt when the adapter list cannot be read at all.
std::optional<std::vector<std::string>> ListNetworkAdapters();

// The bus of the physical device behind an adapter. Transport layers that sit on another bus (virtio over PCI)
// are looked through, so a virtio network card on a PCI function counts as PCI.
enum class AdapterBus { None, Pci, Usb, Other };
AdapterBus GetNetworkAdapterBus(const std::string& adapter);

using HardwareAddress = std::array<std::uint8_t, 6>;

// The permanent address of an adapter (ethtool on the machine itself; the address file when it is the
// permanent one). nullopt when none can be read or it is all zeros, which drivers report when they have none.
std::optional<HardwareAddress> QueryPermanentAddress(const std::string& adapter);

}  // namespace platform::sysinfo
