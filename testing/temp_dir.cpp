/*
 * Creates a randomly named, owner-only folder under the system temp directory, maps names inside
 * it to host and Windows-form paths, and on destruction deletes it after making each real
 * subfolder owner-writable.
 */
#include "testing/temp_dir.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/fs/path_map.h"

namespace vztest {
namespace {

std::string RandomSuffix() {
  // Each thread has its own generator, seeded once, so threads never share its state.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += kDigits[generator() % (sizeof(kDigits) - 1)];
  return suffix;
}

}  // namespace

TempDir::TempDir() {
  const auto base = std::filesystem::temp_directory_path();
  // Up to 100 names are tried; create_directory gives false both for an existing name and on
  // error, and either case moves on to the next name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("vz-test-" + RandomSuffix());
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // Read-only folders would stop the removal of what they hold.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Links to folders are skipped, so permissions are never changed on targets outside the
    // folder.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::Host(std::string_view relative) const {
  // An empty name yields the folder itself, with no trailing separator.
  if (relative.empty()) return path_.string();
  return (path_ / std::filesystem::path(relative)).string();
}

std::wstring TempDir::Windows(std::string_view relative) const {
  return platform::fs::FromHostPath(Host(relative));
}

}  // namespace vztest
