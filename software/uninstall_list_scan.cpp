/*
 * Builds the uninstall list from the registry. CollectUninstallEntries walks each view that
 * ForEachUninstallView yields, and ScanUninstallEntries hands every subkey to ReadEntry, which
 * reads its values, drops skipped or excluded entries and picks an icon, searching the Windows
 * Installer products when the key names none. ClassifyUninstallEntries then sorts the collected
 * list by installTime, the subkey's last-write time as FileTimeToSystemTime converts it, and
 * optionally numbers and flags the entries. The stop event goes down to both the subkey walk and
 * the product search.
 */
#include "software/uninstall_list_scan.h"

#include <array>
#include <chrono>
#include <ctime>

#include "platform/registry/registry.h"
#include "platform/thread/event.h"
#include "software/uninstall_key_scan.h"
#include "software/uninstall_key_values.h"
#include "software/uninstall_sort.h"

namespace software {
namespace {

namespace reg = platform::registry;
using platform::ERROR_SUCCESS;

constexpr wchar_t kInstallerProductsPath[] = L"SOFTWARE\\Classes\\Installer\\Products";
constexpr wchar_t kMsiExecIcon[] = L"C:\\Windows\\SYSTEM32\\MsiExec.exe";
constexpr std::uint64_t kBigSizeBytes = 524288000;
constexpr std::int64_t kRecentSeconds = 604800;

// Names of the system itself and its sibling products, which never offer themselves for removal here.
constexpr std::array<const wchar_t*, 4> kExcludedNames = {L"岚溪应用商店", L"VNTool", L"Vantik应用商店", L"澄川软件管家"};

bool IsExcludedName(const std::wstring& displayName) {
  for (const wchar_t* name : kExcludedNames) {
    if (displayName == name) return true;
  }
  return false;
}

SystemTime ReadInstallTime(reg::HKEY key) {
  std::uint64_t lastWrite = 0;
  // The last argument receives the key's last-write FILETIME. When the query fails, the entry gets
  // the unset-year time instead of a converted one.
  if (reg::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, &lastWrite) != ERROR_SUCCESS) {
    return SystemTime{UnsetInstallYear};
  }
  return FileTimeToSystemTime(lastWrite);
}

// The icon is chosen in this order: DisplayIcon; the product search, run only when both
// ProductIcon and DisplayIcon are empty; the uninstall string; and finally the MsiExec icon.
std::wstring ChooseIcon(reg::HKEY root, bool use64BitView, const std::wstring& productIcon,
                        const std::wstring& displayIcon, const UninstallEntry& entry, const platform::Event* stop) {
  std::wstring icon = displayIcon;
  if (productIcon.empty() && displayIcon.empty()) icon = FindMsiProductIcon(root, use64BitView, entry.displayName, stop);
  if (icon.empty()) icon = entry.uninstallString;
  // The match is case-sensitive. An uninstall string such as "MsiExec.exe /X{…}" therefore gets
  // the MsiExec icon, while a lower-case "msiexec.exe" keeps the string itself.
  if (icon.empty() || icon.find(L"MsiExec.exe") != std::wstring::npos) icon = kMsiExecIcon;
  return icon;
}

// The entry of one Uninstall subkey; false when the subkey is passed over.
bool ReadEntry(reg::HKEY root, bool use64BitView, reg::HKEY program, UninstallEntry& entry,
               const platform::Event* stop) {
  const std::wstring productIcon = ReadRegistryText(program, L"ProductIcon", kUninstallTextBytes);
  const std::wstring displayIcon = ReadRegistryText(program, L"DisplayIcon", kUninstallTextBytes);
  entry.displayName = ReadRegistryText(program, L"DisplayName", kUninstallTextBytes);
  entry.installLocation = ReadRegistryText(program, L"InstallLocation", kUninstallTextBytes);
  entry.publisher = ReadRegistryText(program, L"Publisher", kUninstallTextBytes);
  std::uint32_t estimatedSize = 0;
  // A missing EstimatedSize, or one wider than four bytes, counts as zero.
  if (!ReadRegistrySmallNumber(program, L"EstimatedSize", estimatedSize)) estimatedSize = 0;
  entry.uninstallString = ReadRegistryText(program, L"UninstallString", kUninstallTextBytes);
  const std::size_t ownName = entry.uninstallString.find(L"ZedaRov.exe");
  // Only a name found after position 0 drops the entry, so a command that starts with the bare
  // file name is kept. For example, "C:\App\ZedaRov.exe /u" is skipped and "ZedaRov.exe /u" is
  // listed.
  if (ownName != std::wstring::npos && ownName > 0) return false;
  entry.displayVersion = ReadRegistryText(program, L"DisplayVersion", kUninstallTextBytes);
  entry.installTime = ReadInstallTime(program);
  if (IsSkippedUninstallEntry(program, entry.displayName, entry.uninstallString)) return false;
  // EstimatedSize is multiplied by 1000 in 64 bits, so even the largest 32-bit value cannot
  // overflow. For example, 2048 gives 2,048,000 bytes.
  entry.sizeBytes = static_cast<std::uint64_t>(estimatedSize) * 1000u;
  entry.iconPath = ChooseIcon(root, use64BitView, productIcon, displayIcon, entry, stop);
  // The excluded-name test comes last, so a rejected entry is already filled in, but the caller
  // discards it.
  return !IsExcludedName(entry.displayName);
}

}  // namespace

// Appends to `entries` without clearing it. keyPath and the view flag are set only on the entries
// ReadEntry accepts.
void ScanUninstallEntries(reg::HKEY root, bool use64BitView, std::vector<UninstallEntry>& entries,
                          const platform::Event* stop) {
  ForEachUninstallSubKey(root, use64BitView, stop, [&](reg::HKEY program, std::wstring keyPath) {
    UninstallEntry entry;
    if (!ReadEntry(root, use64BitView, program, entry, stop)) return;
    entry.keyPath = std::move(keyPath);
    entry.in64BitView = use64BitView;
    entries.push_back(std::move(entry));
  });
}

// Views are appended in ForEachUninstallView's order. A program registered in several views
// appears once per view.
std::vector<UninstallEntry> CollectUninstallEntries(const platform::Event* stop) {
  std::vector<UninstallEntry> entries;
  ForEachUninstallView(
      [&](reg::HKEY root, bool use64BitView) { ScanUninstallEntries(root, use64BitView, entries, stop); });
  return entries;
}

// Returns the first match in enumeration order. Product subkeys that fail to open are skipped, and
// the stop event is tested before each index.
std::wstring FindMsiProductIcon(reg::HKEY root, bool use64BitView, const std::wstring& displayName,
                                const platform::Event* stop) {
  const reg::REGSAM access = UninstallKeyAccess(use64BitView);
  ScopedRegistryKey products;
  if (reg::RegOpenKeyExW(root, kInstallerProductsPath, 0, access, products.Out()) != ERROR_SUCCESS) return {};
  std::wstring subKey;
  for (std::uint32_t index = 0; !IsStopSignalled(stop) && EnumRegistrySubKey(products.get(), index, subKey);
       ++index) {
    ScopedRegistryKey product;
    if (reg::RegOpenKeyExW(products.get(), subKey, 0, access, product.Out()) != ERROR_SUCCESS) continue;
    if (ReadRegistryText(product.get(), L"ProductName", kUninstallTextBytes) == displayName) {
      return ReadRegistryText(product.get(), L"ProductIcon", kUninstallTextBytes);
    }
  }
  return {};
}

SystemTime FileTimeToSystemTime(std::uint64_t fileTime) {
  using namespace std::chrono;
  constexpr std::uint64_t kTicksPerMs = 10000;
  constexpr std::int64_t kMsFrom1601To1970 = 11644473600000LL;
  // Dividing by 10000 turns 100 ns ticks into milliseconds since 1601, and subtracting the epoch
  // gap gives milliseconds since 1970. For example, 116444736000000000 becomes 0, which is
  // 1970-01-01 00:00:00.000, a Thursday, so dayOfWeek is 4.
  const auto since1970 = milliseconds(static_cast<std::int64_t>(fileTime / kTicksPerMs) - kMsFrom1601To1970);
  const sys_time<milliseconds> at{since1970};
  // floor (rather than a cast) keeps times before 1970 on the right day.
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{at - day};
  SystemTime time;
  time.year = static_cast<std::uint16_t>(static_cast<int>(date.year()));
  time.month = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
  time.day = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
  time.dayOfWeek = static_cast<std::uint16_t>(weekday{day}.c_encoding());
  time.hour = static_cast<std::uint16_t>(clock.hours().count());
  time.minute = static_cast<std::uint16_t>(clock.minutes().count());
  time.second = static_cast<std::uint16_t>(clock.seconds().count());
  time.milliseconds = static_cast<std::uint16_t>(clock.subseconds().count());
  return time;
}

bool IsInstalledAfter(const SystemTime& time, std::int64_t threshold) {
  if (time.year < 1970 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) return false;
  if (time.hour > 23 || time.minute > 59 || time.second > 59) return false;
  const std::chrono::year_month_day date{std::chrono::year{time.year}, std::chrono::month{time.month},
                                         std::chrono::day{time.day}};
  // Rejects dates whose fields pass the range checks above but do not exist, such as 30 February.
  if (!date.ok()) return false;
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  // -1 lets mktime decide for itself whether daylight saving applies at that local time.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  return static_cast<std::int64_t>(seconds) > threshold;
}

// The list is always sorted. Without `flag`, index and the flags are left as they were. Residual
// entries are numbered but never flagged.
void ClassifyUninstallEntries(std::vector<UninstallEntry>& entries, bool flag, std::int64_t nowSeconds) {
  SortUninstallEntries(entries, SortByInstallTime);
  if (!flag) return;
  // For example, with nowSeconds 1,000,000 the threshold is 395,200. An install at 395,201 counts
  // as recent, while one at exactly 395,200 does not.
  const std::int64_t threshold = nowSeconds - kRecentSeconds;
  std::int32_t counter = 0;
  for (UninstallEntry& entry : entries) {
    entry.index = counter++;
    if (entry.isResidual) continue;
    if (entry.sizeBytes >= kBigSizeBytes) entry.isBig = true;
    if (IsInstalledAfter(entry.installTime, threshold)) entry.isRecent = true;
  }
}

}  // namespace software
