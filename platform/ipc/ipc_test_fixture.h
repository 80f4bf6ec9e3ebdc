#pragma once
// Test support: every test gets its own runtime folder, so tests running side by side never meet.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ipc/test_child.h"

namespace platform::ipc {

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder();
    ASSERT_FALSE(folder_.empty());
    runtime_ = folder_ + "/run";
    setenv("VZ_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VZ_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  std::string runtime_;
};

}  // namespace platform::ipc
