/*
 * Keeps both elevation answers as process-wide relaxed atomic flags, elevated and not refused by
 * default, which the testing setters change for every later caller.
 */
#include "platform/process/elevation.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> gElevated{true};
std::atomic<bool> gRefused{false};
}  // namespace

bool IsProcessElevated() { return gElevated.load(std::memory_order_relaxed); }
void SetProcessElevatedForTesting(bool elevated) { gElevated.store(elevated, std::memory_order_relaxed); }

bool IsElevationRefused() { return gRefused.load(std::memory_order_relaxed); }
void SetElevationRefusedForTesting(bool refused) { gRefused.store(refused, std::memory_order_relaxed); }

}  // namespace platform
