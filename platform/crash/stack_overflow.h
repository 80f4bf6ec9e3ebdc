#pragma once
// For crash tests: overflows the calling thread's stack for real.

namespace platform::crash {

inline volatile bool g_overflowKeepsGoing = true;

// Frames smaller than a page: each one touches the page below the last, so the recursion cannot step over a
// thread stack's guard page into the mapping under it.
inline int OverflowTheStack(int depth = 0) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return g_overflowKeepsGoing ? OverflowTheStack(depth + 1) + frame[0] : 0;
}

}  // namespace platform::crash
