#pragma once
// Controls taken out of a window in bulk (a list of thousands of rows cleared) are deleted a few at a time in later
// turns of the UI loop, so the turn that clears them stays short. They are detached already: no window, no parent,
// never found, hit or painted. Without a loop on this thread they are deleted at once.

#include <memory>
#include <vector>

namespace ui {

class Control;

// Fewer controls than this are deleted at once, as a single removal is.
inline constexpr std::size_t kRetireInTurnsFrom = 64;

void DeleteInLaterTurns(std::vector<std::unique_ptr<Control>> controls);

}  // namespace ui
