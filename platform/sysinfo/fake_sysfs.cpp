/*
 * Builds a throwaway sysfs tree in a fresh temporary folder. The constructor creates class/net and
 * devices and points the readers at the tree through SetSysfsRoot; the destructor points them back
 * and deletes it. Devices, adapters and firmware files are all written relative to that root, so
 * an adapter's device link resolves only once AddDevice has made that path.
 */
#include "platform/sysinfo/fake_sysfs.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/sysinfo/sysfs_root.h"

namespace platform::sysinfo {

namespace fs = std::filesystem;

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "vz-sysfs-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the buffer in place, so pattern holds the created path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    // Without its own folder the tree would land in the current one.
    throw std::runtime_error("cannot create a fake sysfs folder");
  }
  root_ = pattern;
  fs::create_directories(root_ / "class" / "net");
  fs::create_directories(root_ / "devices");
  SetSysfsRoot(root_.string());
}

FakeSysfs::~FakeSysfs() {
  ResetSysfsRoot();
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing inside the destructor.
  fs::remove_all(root_, error);
}

void FakeSysfs::AddDevice(const std::string& path, const std::string& bus) {
  const fs::path device = root_ / "devices" / path;
  fs::create_directories(device);
  if (!bus.empty()) {
    fs::create_directories(root_ / "bus" / bus);
    // The device's subsystem link points at bus/<bus>, the folder created just above.
    fs::create_directory_symlink(root_ / "bus" / bus, device / "subsystem");
  }
}

void FakeSysfs::AddAdapter(const Adapter& adapter) {
  const fs::path relative = fs::path("class") / "net" / adapter.name;
  fs::create_directories(root_ / relative);
  // Values end in a newline as kernel sysfs files do, so the readers under test must strip it.
  WriteFile(relative / "ifindex", std::to_string(adapter.ifindex) + "\n");
  WriteFile(relative / "address", adapter.address + "\n");
  if (!adapter.assignType.empty()) {
    WriteFile(relative / "addr_assign_type", adapter.assignType + "\n");
  }
  if (!adapter.devicePath.empty()) {
    fs::create_directory_symlink(root_ / "devices" / adapter.devicePath, root_ / relative / "device");
  }
}

void FakeSysfs::SetDmiTable(const std::vector<std::uint8_t>& table) {
  WriteFile(fs::path("firmware") / "dmi" / "tables" / "DMI", std::string(table.begin(), table.end()));
}

void FakeSysfs::SetEntryPoint(const std::vector<std::uint8_t>& entryPoint) {
  WriteFile(fs::path("firmware") / "dmi" / "tables" / "smbios_entry_point",
            std::string(entryPoint.begin(), entryPoint.end()));
}

void FakeSysfs::SetProductUuid(const std::string& text) {
  WriteFile(fs::path("class") / "dmi" / "id" / "product_uuid", text + "\n");
}

void FakeSysfs::WriteFile(const fs::path& relative, const std::string& content) {
  fs::create_directories((root_ / relative).parent_path());
  // Binary and truncating, so DMI bytes are written unchanged and a second call replaces the
  // earlier content.
  std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::uint8_t> ReadTestFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace platform::sysinfo
