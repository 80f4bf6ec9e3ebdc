#include "devportal/static_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("devportal-static-" + std::to_string(std::random_device{}()));
    root_ = base_ / "root";
    fs::create_directories(root_ / "pages");
    std::ofstream(root_ / "pages" / "a.json") << "{}";
    std::ofstream(base_ / "secret.txt") << "outside";
    fs::create_symlink(base_ / "secret.txt", root_ / "link-out.txt");
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  fs::path root_;
};

TEST_F(StaticFilesTest, OnlyFilesInsideTheRootAreServed) {
  struct Case {
    const char* requestPath;
    bool found;
  };
  const Case cases[] = {
      {"/pages/a.json", true},
      {"//pages//a.json", false},  // empty segments are not plain names
      {"/pages/../pages/a.json", false},
      {"/../secret.txt", false},
      {"/pages/..\\..\\secret.txt", false},
      {"/link-out.txt", false},  // a link leading out of the root
      {"/pages", false},         // a folder
      {"/", false},
      {"/missing.json", false},
  };
  for (const Case& c : cases) {
    const fs::path file = devportal::ResolveStaticPath(root_, c.requestPath);
    EXPECT_EQ(!file.empty(), c.found) << c.requestPath;
  }
}

}  // namespace
