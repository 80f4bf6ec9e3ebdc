#include "software/uninstall_key_scan.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/thread/event.h"

namespace software {
namespace {

namespace reg = platform::registry;
using platform::ERROR_SUCCESS;

// Buffer sizes of the values read, in bytes.
constexpr std::uint32_t kTextBytes = 1123;
constexpr std::uint32_t kSkipTextBytes = 299;
constexpr std::uint32_t kMaxKeyName = 256;

// A key handle closed when it goes.
class ScopedKey {
 public:
  ScopedKey() = default;
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ~ScopedKey() {
    if (key_ != reg::HKEY{}) reg::RegCloseKey(key_);
  }
  reg::HKEY* Out() { return &key_; }
  reg::HKEY get() const { return key_; }

 private:
  reg::HKEY key_{};
};

// The value's text: empty when it is missing or does not fit `capacity` bytes.
std::wstring ReadText(reg::HKEY key, const wchar_t* name, std::uint32_t capacity) {
  std::string buffer(capacity, '\0');
  std::uint32_t size = capacity;
  const reg::LSTATUS status =
      reg::RegQueryValueExW(key, name, nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS) return std::wstring();
  return reg::RegStringFromBytes(reinterpret_cast<const std::uint8_t*>(buffer.data()), size);
}

// A 4-byte read: any value of at most four bytes, little-endian; nothing when missing or larger.
bool ReadSmallNumber(reg::HKEY key, const wchar_t* name, std::uint32_t& number) {
  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  if (reg::RegQueryValueExW(key, name, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return false;
  number = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return true;
}

bool IsSkipped(reg::HKEY key, const std::wstring& displayName, const std::wstring& uninstallString) {
  if (ReadText(key, L"ReleaseType", kSkipTextBytes) == L"Hotfix") return true;
  if (!ReadText(key, L"ParentKeyName", kSkipTextBytes).empty()) return true;
  std::uint32_t systemComponent = 0;
  if (ReadSmallNumber(key, L"SystemComponent", systemComponent) && systemComponent != 0) return true;
  if (!ReadText(key, L"ParentDisplayName", kSkipTextBytes).empty()) return true;
  std::uint32_t windowsInstaller = 0;
  ReadSmallNumber(key, L"WindowsInstaller", windowsInstaller);
  if (windowsInstaller != 1 && uninstallString.empty()) return true;
  return displayName.empty();
}

bool IsStopped(const platform::Event* stop) {
  return stop != nullptr && stop->Wait(0) == platform::WaitResult::kSignaled;
}

}  // namespace

void ScanUninstallKey(reg::HKEY root, bool use64BitView, std::vector<InstalledRegEntry>& entries,
                      const platform::Event* stop) {
  reg::REGSAM access = reg::KEY_READ;
  bool underWow64 = false;
  if (use64BitView) {
    access |= reg::KEY_WOW64_64KEY;
  } else if (reg::IsWow64Process(&underWow64) && underWow64) {
    access |= reg::KEY_WOW64_32KEY;
  }
  ScopedKey uninstall;
  if (reg::RegOpenKeyExW(root, kUninstallKeyPath, 0, access, uninstall.Out()) != ERROR_SUCCESS) return;

  const std::wstring rootName = root == reg::HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER\\" : L"HKEY_LOCAL_MACHINE\\";
  for (std::uint32_t index = 0;; ++index) {
    if (IsStopped(stop)) return;
    std::array<wchar_t, kMaxKeyName> name{};
    std::uint32_t nameLength = kMaxKeyName;
    if (reg::RegEnumKeyExW(uninstall.get(), index, name.data(), &nameLength, nullptr) != ERROR_SUCCESS) return;
    const std::wstring subKey(name.data(), nameLength);

    ScopedKey program;
    if (reg::RegOpenKeyExW(uninstall.get(), subKey, 0, access, program.Out()) != ERROR_SUCCESS) continue;
    InstalledRegEntry entry;
    entry.displayName = ReadText(program.get(), L"DisplayName", kTextBytes);
    const std::wstring uninstallString = ReadText(program.get(), L"UninstallString", kTextBytes);
    entry.displayVersion = ReadText(program.get(), L"DisplayVersion", kTextBytes);
    entry.installLocation = ReadText(program.get(), L"InstallLocation", kTextBytes);
    entry.displayIcon = ReadText(program.get(), L"DisplayIcon", kTextBytes);
    if (IsSkipped(program.get(), entry.displayName, uninstallString)) continue;
    entry.keyPath = rootName + kUninstallKeyPath + L"\\" + subKey;
    entries.push_back(std::move(entry));
  }
}

std::vector<InstalledRegEntry> CollectInstalledEntries(const platform::Event* stop) {
  std::vector<InstalledRegEntry> entries;
  ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, false, entries, stop);
  ScanUninstallKey(reg::HKEY_CURRENT_USER, false, entries, stop);
  bool underWow64 = false;
  if (reg::IsWow64Process(&underWow64) && underWow64) ScanUninstallKey(reg::HKEY_LOCAL_MACHINE, true, entries, stop);
  return entries;
}

}  // namespace software
