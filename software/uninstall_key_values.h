#pragma once
// Reading the values of an Uninstall subkey, shared by the installed-software scan and the uninstall list scan:
// both open keys read-only in the view the process kind calls for, decode only the bytes a value returned, and pass
// over the same kinds of entries (updates, parts of other programs, system components, entries without a name).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/registry/registry.h"

namespace platform {
class Event;
}

namespace software {

inline constexpr wchar_t kUninstallKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Buffer sizes of the values read, in bytes.
inline constexpr std::uint32_t kUninstallTextBytes = 1123;
inline constexpr std::uint32_t kUninstallSkipTextBytes = 299;
inline constexpr std::uint32_t kMaxRegistryKeyName = 256;

// A key handle closed when it goes.
class ScopedRegistryKey {
 public:
  ScopedRegistryKey() = default;
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;
  ~ScopedRegistryKey();
  platform::registry::HKEY* Out() { return &key_; }
  platform::registry::HKEY get() const { return key_; }

 private:
  platform::registry::HKEY key_{};
};

// KEY_READ in the 64-bit view when asked for it, else in the view a 32-bit process under WOW64 sees.
platform::registry::REGSAM UninstallKeyAccess(bool use64BitView);
// The value's text: empty when it is missing or does not fit `capacity` bytes.
std::wstring ReadRegistryText(platform::registry::HKEY key, const wchar_t* name, std::uint32_t capacity);
// A 4-byte read: any value of at most four bytes, little-endian; false when missing or larger.
bool ReadRegistrySmallNumber(platform::registry::HKEY key, const wchar_t* name, std::uint32_t& number);
// The subkey name at `index`; false past the last one (or on any failure).
bool EnumRegistrySubKey(platform::registry::HKEY key, std::uint32_t index, std::wstring& name);
// The entries no scan lists: hotfixes, parts of other programs, system components, entries that cannot be
// uninstalled (no command and not a Windows Installer product) and entries without a name.
bool IsSkippedUninstallEntry(platform::registry::HKEY key, const std::wstring& displayName,
                             const std::wstring& uninstallString);
// Opens each program's subkey of `root`'s Uninstall key in the given view, in enumeration order, and hands it to
// `visit` with its full path ("HKEY_LOCAL_MACHINE\\Software\\…\\Uninstall\\<name>"); stops once `stop` is signalled.
void ForEachUninstallSubKey(platform::registry::HKEY root, bool use64BitView, const platform::Event* stop,
                            const std::function<void(platform::registry::HKEY program, std::wstring keyPath)>& visit);
// The views both scans walk, in their order: HKLM, HKCU, then HKLM's 64-bit view when the process runs under WOW64.
void ForEachUninstallView(const std::function<void(platform::registry::HKEY root, bool use64BitView)>& visit);
// True once `stop` (when given) is signalled.
bool IsStopSignalled(const platform::Event* stop);

}  // namespace software
