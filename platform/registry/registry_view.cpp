/*
 * Maps a logical key path to where the 32-bit view keeps it by inserting a Wow6432Node component.
 * The 64-bit view and paths outside Software come back unchanged.
 */
#include "platform/registry/registry_view.h"

#include <array>
#include <string_view>

#include "platform/registry/hive_tree.h"

namespace platform::registry {
namespace {

constexpr std::u16string_view kSoftware = u"Software";
constexpr std::u16string_view kClasses = u"Classes";
constexpr std::u16string_view kWow6432Node = u"Wow6432Node";

// The Classes subkeys that each view keeps apart; the rest of Classes (file types, AppID, …) is shared.
constexpr std::array<std::u16string_view, 5> kSplitClasses = {u"CLSID", u"DirectShow", u"Interface", u"Media Type",
                                                              u"MediaFoundation"};

// False past the end of the path, so a short path never matches.
bool Is(const std::vector<std::u16string>& path, std::size_t index, std::u16string_view name) {
  return index < path.size() && KeyNamesEqual(path[index], name);
}

// Software\Classes\CLSID\X becomes Software\Classes\Wow6432Node\CLSID\X. Other Classes subkeys
// stay as they are, and so does a path that ends at Classes or already names Wow6432Node there.
void RedirectClasses(std::vector<std::u16string>& path, std::size_t index) {
  if (index >= path.size() || Is(path, index, kWow6432Node)) return;
  for (const auto name : kSplitClasses) {
    if (KeyNamesEqual(path[index], name)) {
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(index), std::u16string(kWow6432Node));
      return;
    }
  }
}

}  // namespace

std::vector<std::u16string> MapToView(HiveKind hive, std::vector<std::u16string> logical, RegistryView view) {
  if (view == RegistryView::Bits64 || !Is(logical, 0, kSoftware)) return logical;
  if (Is(logical, 1, kClasses)) {
    RedirectClasses(logical, 2);
  } else if (hive == HiveKind::Machine && !Is(logical, 1, kWow6432Node)) {
    // Example: Machine Software\Vz\A becomes Software\Wow6432Node\Vz\A, and a path of Software
    // alone gains the node too.
    logical.insert(logical.begin() + 1, std::u16string(kWow6432Node));
  }
  return logical;
}

}  // namespace platform::registry
