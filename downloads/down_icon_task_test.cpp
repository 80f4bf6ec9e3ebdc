#include "downloads/down_icon_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace {

// The received bytes reach the name exactly as sent (no line-end translation, nothing of an older part file) and
// only when the transfer is committed; until then, and after a discard, the older file stays.
TEST(DownIconTaskTest, ReceivedBytesReplaceTheTargetOnlyOnCommit) {
  const std::string older = "an older and much longer file than the new one";
  const std::string first("\x89PNG\r\n\x1a\n", 8);
  const std::string second("\0\r\n\n", 4);
  for (const bool commit : {true, false}) {
    vztest::TempDir dir;
    vztest::WriteBytes(dir.Host("1.png"), older);
    vztest::WriteBytes(dir.Host("1.png.part"), "a part file left by an earlier run, longer than the new bytes");
    CDownIconTask task(L"https://host/1.png", dir.Windows("1.png"), 1, nullptr, 0);
    ASSERT_EQ(task.Open(), 0);
    EXPECT_EQ(task.Write(first.data(), static_cast<std::uint32_t>(first.size())), 0);
    EXPECT_EQ(task.Write(second.data(), static_cast<std::uint32_t>(second.size())), 0);
    EXPECT_EQ(task.Close(), 0);
    EXPECT_EQ(vztest::ReadBytes(dir.Host("1.png")).value_or("<none>"), older);
    if (commit) {
      EXPECT_TRUE(task.Commit());
    } else {
      task.Discard();
    }
    EXPECT_EQ(vztest::ReadBytes(dir.Host("1.png")).value_or("<none>"), commit ? first + second : older) << commit;
    EXPECT_FALSE(vztest::Exists(dir.Host("1.png.part"))) << commit;
  }
}

// A sink that has no file refuses every block, so the transfer fails instead of announcing a picture.
TEST(DownIconTaskTest, TargetThatCannotBeOpenedRefusesTheTransfer) {
  vztest::TempDir dir;
  std::filesystem::create_directories(dir.Host("taken.png.part"));
  struct Case {
    const char* what;
    std::wstring target;
  };
  const Case cases[] = {
      {"missing folder", dir.Windows("missing/1.png")},
      {"a folder holds the name", dir.Windows("taken.png")},
      {"never opened", L""},
  };
  for (const Case& c : cases) {
    CDownIconTask task(L"https://host/1.png", c.target, 1, nullptr, 0);
    if (!c.target.empty()) {
      EXPECT_EQ(task.Open(), 1) << c.what;
    }
    EXPECT_LT(task.Write("x", 1), 0) << c.what;
    EXPECT_EQ(task.Seek(0), 1) << c.what;
    EXPECT_EQ(task.Close(), 1) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Host("missing")));
}

}  // namespace
