// Environment changes in tests: refused as failures while other threads run, since those may be reading it; the
// per-process runtime folder named there before any thread starts.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "testing/process_runtime_dir.h"
#include "testing/process_threads.h"
#include "testing/scoped_env.h"

namespace vztest {
namespace {

// A thread that runs until the object goes away.
class WaitingThread {
 public:
  WaitingThread() : thread_([future = release_.get_future()] { future.wait(); }) {}
  ~WaitingThread() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

const char* Env(const char* name) { return std::getenv(name); }

// First in the file: gtest runs the tests of a file in order, and the folder must be named before any thread ran.
TEST(ProcessRuntimeDirTest, IsAPrivateFolderNamedInTheEnvironmentAndEmptiedBetweenTests) {
  const std::string& path = ProcessRuntimeDir::Path();
  ASSERT_NE(Env("VZ_RUNTIME_DIR"), nullptr);
  EXPECT_EQ(Env("VZ_RUNTIME_DIR"), path);
  EXPECT_EQ(&ProcessRuntimeDir::Path(), &path) << "named once";
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);

  std::filesystem::create_directories(path + "/area/inner");
  std::ofstream(path + "/area/inner/x") << "x";
  std::ofstream(path + "/lock") << "1";
  ProcessRuntimeDir::Empty();
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST(ProcessThreadsTest, CountsTheThreadsThatRun) {
  const int alone = ProcessThreadCount();
  ASSERT_GE(alone, 1);
  {
    WaitingThread first;
    WaitingThread second;
    EXPECT_EQ(ProcessThreadCount(), alone + 2);
  }
  EXPECT_EQ(ProcessThreadCount(), alone);
}

TEST(ProcessThreadsTest, AddingAVariableWhileAnotherThreadRunsFails) {
  ASSERT_EQ(ProcessThreadCount(), 1) << "the test program runs one thread of its own";
  {
    ScopedEnv alone("VZ_THREADS_TEST", "a");
    EXPECT_STREQ(Env("VZ_THREADS_TEST"), "a");
  }
  EXPECT_EQ(Env("VZ_THREADS_TEST"), nullptr);

  ::testing::TestPartResultArray failures;
  {
    WaitingThread other;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ScopedEnv added("VZ_THREADS_TEST", "b");
    // Replacing a value, and removing the variable on leaving, change the table in place: allowed.
    ScopedEnv replaced("VZ_THREADS_TEST", "c");
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
  EXPECT_THAT(failures.GetTestPartResult(0).message(),
              ::testing::HasSubstr("VZ_THREADS_TEST was added while 1 other thread"));
  EXPECT_EQ(Env("VZ_THREADS_TEST"), nullptr) << "put back on leaving, even so";
}

}  // namespace
}  // namespace vztest
