#include "downloads/down_load_to_mem_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DownLoadToMemFile, WriteAppendsOnlyRealBlocks) {
  const std::string nulBlock("a\0b\0", 4);
  struct Case {
    const char* name;
    const void* data;
    uint32_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"null data", nullptr, 5, "start"},
      {"zero size", "xyz", 0, "start"},
      {"block with NUL bytes", nulBlock.data(), 4, "start" + nulBlock},
  };
  for (const Case& c : cases) {
    std::string target = "start";
    CDownLoadToMemFile sink(&target);
    EXPECT_EQ(sink.Write(c.data, c.size), 0) << c.name;
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

TEST(DownLoadToMemFile, BlocksAppendInCallOrderAndNothingRefuses) {
  std::string target;
  CDownLoadToMemFile sink(&target);
  EXPECT_EQ(sink.Open(), 0);
  EXPECT_EQ(sink.Write("one,", 4), 0);
  EXPECT_EQ(sink.Write("two", 3), 0);
  for (double ratio : {0.0, 0.5, 1.0, 7.0}) EXPECT_EQ(sink.OnProgress(ratio), 0) << ratio;
  EXPECT_EQ(sink.Close(), 0);
  EXPECT_EQ(target, "one,two");
}

TEST(DownLoadToMemFile, WithoutTargetWritesAreDropped) {
  CDownLoadToMemFile sink;
  EXPECT_EQ(sink.Write("abc", 3), 0);
}

}  // namespace
