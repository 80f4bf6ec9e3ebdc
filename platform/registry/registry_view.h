#pragma once
// Where a key the program names lives in the hive files: which hive, and under which path once the 32-bit view of
// a 64-bit Windows has redirected it (HKLM\Software\X → Software\Wow6432Node\X; in Software\Classes only the
// CLSID-like subkeys move, to Classes\Wow6432Node; HKCU\Software is shared; a path that names Wow6432Node already
// stays as written).

#include <string>
#include <vector>

namespace platform::registry {

enum class HiveKind { Machine, User };
enum class RegistryView { Bits64, Bits32 };

// The physical path of `logical` (a path below the hive's root) in the view.
std::vector<std::u16string> MapToView(HiveKind hive, std::vector<std::u16string> logical, RegistryView view);

}  // namespace platform::registry
