/*
 * Keeps the held modifiers in one file-local value. SetHeld drops every bit except Shift and
 * Control.
 */
#include "kit/ui/modifier_keys.h"

namespace ui {
namespace {

std::uint32_t held = kModifierNone;

}  // namespace

std::uint32_t ModifierKeys::Held() { return held; }

void ModifierKeys::SetHeld(std::uint32_t keys) { held = keys & (kModifierShift | kModifierControl); }

}  // namespace ui
