// Posted heap texts: the payload stays owned by the kit while the procedure runs, so it is freed on every path where
// the receiver did not take it.

#include <vector>

#include "kit/messages/window_directory.h"

namespace kit {
namespace {

struct Delivery {
  WPARAM wParam;
  HeapText* payload;
};

// Innermost last: a procedure may run a nested loop that delivers more posted texts.
thread_local std::vector<Delivery> t_deliveries;

}  // namespace

HeapText TakeHeapText(WPARAM wParam) {
  if (t_deliveries.empty() || wParam == 0) return nullptr;
  Delivery& current = t_deliveries.back();
  if (current.wParam != wParam || current.payload == nullptr) return nullptr;
  return std::move(*current.payload);
}

namespace internal {

LRESULT CallWindowProc(const WindowEntry& entry, UINT message, WPARAM wParam, LPARAM lParam, HeapText payload) {
  if (!payload) return entry.proc(message, wParam, lParam);
  t_deliveries.push_back(Delivery{wParam, &payload});
  LRESULT result = entry.proc(message, wParam, lParam);
  t_deliveries.pop_back();
  return result;
}

}  // namespace internal
}  // namespace kit
