/*
 * Holds the process-wide sysfs root behind a mutex, starting at /sys. The getter returns a copy,
 * so each lookup follows the latest SetSysfsRoot.
 */
#include "platform/sysinfo/sysfs_root.h"

#include <mutex>

namespace platform::sysinfo {
namespace {

constexpr const char* kRealRoot = "/sys";

struct Root {
  std::mutex lock;
  std::string path = kRealRoot;
};

Root& TheRoot() {
  static Root root;
  return root;
}

}  // namespace

void SetSysfsRoot(std::string root) {
  auto& current = TheRoot();
  std::lock_guard guard(current.lock);
  current.path = std::move(root);
}

void ResetSysfsRoot() { SetSysfsRoot(kRealRoot); }

std::string GetSysfsRoot() {
  auto& current = TheRoot();
  std::lock_guard guard(current.lock);
  return current.path;
}

// A plain string compare: any other spelling of /sys counts as a fake tree.
bool IsRealSysfsRoot() { return GetSysfsRoot() == kRealRoot; }

}  // namespace platform::sysinfo
