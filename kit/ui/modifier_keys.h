#pragma once
// The modifier keys held when the input now being dispatched was made. Hosts set them from each key and pointer
// event before delivering it (the way GetKeyState answers during a message on Win32), so controls can tell
// Shift+click from a click and Ctrl+C from a C without the messages carrying it. UI thread only.

#include <cstdint>

namespace ui {

enum ModifierKey : std::uint32_t {
  kModifierNone = 0,
  kModifierShift = 1u << 0,
  kModifierControl = 1u << 1,
};

class ModifierKeys {
 public:
  static std::uint32_t Held();
  static bool IsHeld(ModifierKey key) { return (Held() & key) != 0; }
  static void SetHeld(std::uint32_t keys);
};

// Holds `keys` for a scope (tests, synthetic input) and restores what was held before.
class ScopedModifierKeys {
 public:
  explicit ScopedModifierKeys(std::uint32_t keys) : saved_(ModifierKeys::Held()) { ModifierKeys::SetHeld(keys); }
  ~ScopedModifierKeys() { ModifierKeys::SetHeld(saved_); }
  ScopedModifierKeys(const ScopedModifierKeys&) = delete;
  ScopedModifierKeys& operator=(const ScopedModifierKeys&) = delete;

 private:
  std::uint32_t saved_;
};

}  // namespace ui
