#pragma once
// Test support: every test gets its own runtime folder, so tests running side by side never meet.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ipc/test_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace platform::ipc {

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { runtimeEnv_.emplace("VZ_RUNTIME_DIR", runtime_); }
  void TearDown() override { runtimeEnv_.reset(); }

  vztest::TempDir dir_;
  std::string folder_ = dir_.Host();
  std::string runtime_ = dir_.Host("run");
  std::optional<vztest::ScopedEnv> runtimeEnv_;
};

}  // namespace platform::ipc
