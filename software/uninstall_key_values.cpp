/*
 * Registry helpers for the uninstall walk. ForEachUninstallView calls its visitor for the machine
 * key, the user key and, under WOW64 only, the machine key's 64-bit view. ForEachUninstallSubKey
 * opens the Uninstall key with UninstallKeyAccess, then enumerates subkeys until the stop event is
 * set or enumeration fails. It hands each subkey it opens, with its full path, to the visitor, and
 * ScopedRegistryKey closes every key as it leaves scope.
 */
#include "software/uninstall_key_values.h"

#include <array>
#include <memory>

#include "platform/thread/event.h"

namespace software {

namespace reg = platform::registry;
using platform::ERROR_SUCCESS;

ScopedRegistryKey::~ScopedRegistryKey() {
  // A default HKEY marks a key that was never opened, so a failed RegOpenKeyExW leaves nothing to
  // close.
  if (key_ != reg::HKEY{}) reg::RegCloseKey(key_);
}

reg::REGSAM UninstallKeyAccess(bool use64BitView) {
  if (use64BitView) return reg::KEY_READ | reg::KEY_WOW64_64KEY;
  bool underWow64 = false;
  // A process under WOW64 asks for the 32-bit view explicitly. If the WOW64 query fails, plain
  // KEY_READ is used.
  if (reg::IsWow64Process(&underWow64) && underWow64) return reg::KEY_READ | reg::KEY_WOW64_32KEY;
  return reg::KEY_READ;
}

std::wstring ReadRegistryText(reg::HKEY key, const wchar_t* name, std::uint32_t capacity) {
  // A scan reads some ten values of every program: the buffers of the sizes the scans use live on the stack, and
  // none is cleared, since only the bytes the registry returned are read.
  std::array<std::uint8_t, kUninstallTextBytes> onStack;
  std::unique_ptr<std::uint8_t[]> onHeap;
  std::uint8_t* buffer = onStack.data();
  if (capacity > onStack.size()) {
    // Larger capacities get a heap buffer of exactly that size, so the limit the registry enforces
    // is the capacity asked for, not the stack size.
    onHeap = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    buffer = onHeap.get();
  }
  std::uint32_t size = capacity;
  // On failure, including a value larger than capacity, the text is empty. On success, size holds
  // the bytes actually written, and RegStringFromBytes reads only those.
  if (reg::RegQueryValueExW(key, name, nullptr, buffer, &size) != ERROR_SUCCESS) return std::wstring();
  return reg::RegStringFromBytes(buffer, size);
}

bool ReadRegistrySmallNumber(reg::HKEY key, const wchar_t* name, std::uint32_t& number) {
  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  if (reg::RegQueryValueExW(key, name, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return false;
  // The bytes are assembled little-endian whatever the value's type: REG_SZ "1" gives 0x31. A
  // shorter value leaves its unfilled bytes at their zero start.
  number = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return true;
}

bool EnumRegistrySubKey(reg::HKEY key, std::uint32_t index, std::wstring& name) {
  std::array<wchar_t, kMaxRegistryKeyName> buffer{};
  std::uint32_t length = kMaxRegistryKeyName;
  if (reg::RegEnumKeyExW(key, index, buffer.data(), &length, nullptr) != ERROR_SUCCESS) return false;
  // On success, length holds the name's character count without the terminator.
  name.assign(buffer.data(), length);
  return true;
}

bool IsSkippedUninstallEntry(reg::HKEY key, const std::wstring& displayName, const std::wstring& uninstallString) {
  if (ReadRegistryText(key, L"ReleaseType", kUninstallSkipTextBytes) == L"Hotfix") return true;
  if (!ReadRegistryText(key, L"ParentKeyName", kUninstallSkipTextBytes).empty()) return true;
  std::uint32_t systemComponent = 0;
  if (ReadRegistrySmallNumber(key, L"SystemComponent", systemComponent) && systemComponent != 0) return true;
  if (!ReadRegistryText(key, L"ParentDisplayName", kUninstallSkipTextBytes).empty()) return true;
  std::uint32_t windowsInstaller = 0;
  ReadRegistrySmallNumber(key, L"WindowsInstaller", windowsInstaller);
  // An entry with WindowsInstaller exactly 1 may lack an UninstallString; any other entry needs
  // one.
  if (windowsInstaller != 1 && uninstallString.empty()) return true;
  return displayName.empty();
}

bool IsStopSignalled(const platform::Event* stop) {
  return stop != nullptr && stop->Wait(0) == platform::WaitResult::kSignaled;
}

void ForEachUninstallSubKey(reg::HKEY root, bool use64BitView, const platform::Event* stop,
                            const std::function<void(reg::HKEY program, std::wstring keyPath)>& visit) {
  const reg::REGSAM access = UninstallKeyAccess(use64BitView);
  ScopedRegistryKey uninstall;
  if (reg::RegOpenKeyExW(root, kUninstallKeyPath, 0, access, uninstall.Out()) != ERROR_SUCCESS) return;
  const std::wstring parentPath = std::wstring(root == reg::HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER\\"
                                                                               : L"HKEY_LOCAL_MACHINE\\") +
                                   kUninstallKeyPath + L"\\";
  std::wstring subKey;
  for (std::uint32_t index = 0; !IsStopSignalled(stop) && EnumRegistrySubKey(uninstall.get(), index, subKey);
       ++index) {
    ScopedRegistryKey program;
    if (reg::RegOpenKeyExW(uninstall.get(), subKey, 0, access, program.Out()) != ERROR_SUCCESS) continue;
    std::wstring keyPath;
    keyPath.reserve(parentPath.size() + subKey.size());
    keyPath.append(parentPath).append(subKey);
    visit(program.get(), std::move(keyPath));
  }
}

void ForEachUninstallView(const std::function<void(reg::HKEY root, bool use64BitView)>& visit) {
  visit(reg::HKEY_LOCAL_MACHINE, false);
  visit(reg::HKEY_CURRENT_USER, false);
  bool underWow64 = false;
  if (reg::IsWow64Process(&underWow64) && underWow64) visit(reg::HKEY_LOCAL_MACHINE, true);
}

}  // namespace software
