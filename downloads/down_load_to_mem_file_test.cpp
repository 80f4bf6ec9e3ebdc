/*
 * Table-driven checks of the memory sink. Each case is a list of Step calls with their expected
 * results, which Apply runs in order on a fresh sink whose target already holds "start". The
 * target must then equal the case's expected text. Further tests cover the exact 16 MiB default
 * cap and blocks written while no target is set.
 */
#include "downloads/down_load_to_mem_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call on the sink and the answer it must give.
struct Step {
  enum class Call { Open, Write, Seek, Progress, Close };
  Call call = Call::Open;
  std::string bytes;  // Write: the block
  uint32_t size = 0;  // Write: the size passed
  bool null = false;  // Write: pass no data
  uint32_t position = 0;
  double ratio = 0;
  // The expected return: 0, unless the step was built by Refused, which expects -1.
  int result = 0;
};

Step Call(Step::Call call) {
  Step step;
  step.call = call;
  return step;
}
Step Write(std::string bytes) {
  Step step = Call(Step::Call::Write);
  step.size = static_cast<uint32_t>(bytes.size());
  step.bytes = std::move(bytes);
  return step;
}
Step Refused(std::string bytes) {
  Step step = Write(std::move(bytes));
  step.result = -1;
  return step;
}
Step NullWrite(uint32_t size) {
  Step step = Call(Step::Call::Write);
  step.size = size;
  step.null = true;
  return step;
}
// Keeps the bytes but passes size 0, so a non-null pointer with no length is tried.
Step ZeroSizeWrite(std::string bytes) {
  Step step = Write(std::move(bytes));
  step.size = 0;
  return step;
}
Step Seek(uint32_t position) {
  Step step = Call(Step::Call::Seek);
  step.position = position;
  return step;
}
Step Progress(double ratio) {
  Step step = Call(Step::Call::Progress);
  step.ratio = ratio;
  return step;
}
Step Open() { return Call(Step::Call::Open); }
Step Close() { return Call(Step::Call::Close); }

int Apply(CDownLoadToMemFile& sink, const Step& step) {
  switch (step.call) {
    case Step::Call::Open:
      return sink.Open();
    case Step::Call::Write:
      return sink.Write(step.null ? nullptr : step.bytes.data(), step.size);
    case Step::Call::Seek:
      return sink.Seek(step.position);
    case Step::Call::Progress:
      return sink.OnProgress(step.ratio);
    case Step::Call::Close:
      return sink.Close();
  }
  // Reached only for a Call value outside the enum. No step expects 99, so such a step fails.
  return 99;
}

TEST(DownLoadToMemFile, AppendsWholeBlocksInCallOrderUpToItsCap) {
  const std::string nulBlock("a\0b\0", 4);
  struct Case {
    const char* name;
    size_t cap;
    std::vector<Step> steps;
    std::string expected;  // the target after the steps; it starts as "start"
  };
  // In "one byte past the cap in a later block", 5 bytes taken plus 6 offered is 11 against a cap
  // of 10, so the whole block is refused and none of it is appended. In "empty writes cost
  // nothing", the null and size-0 writes leave all 3 bytes of the cap for "abc".
  const Case cases[] = {
      {"a whole transfer", CDownLoadToMemFile::kDefaultMaxBytes,
       {Open(), Write("one,"), Progress(0.0), Write(nulBlock), Progress(0.5), Write("two"), Progress(1.0), Close()},
       "startone," + nulBlock + "two"},
      // Seek moves nothing: every block goes to the end, never over what is there.
      {"seek is ignored", CDownLoadToMemFile::kDefaultMaxBytes,
       {Write("abc"), Seek(0), Write("X"), Seek(1), Write("Y"), Seek(0xFFFFFFFF), Write("Z")},
       "startabcXYZ"},
      {"null data or size 0 append nothing", CDownLoadToMemFile::kDefaultMaxBytes,
       {NullWrite(5), ZeroSizeWrite("xyz"), Write("k")},
       "startk"},
      {"progress never stops it", CDownLoadToMemFile::kDefaultMaxBytes,
       {Progress(-1.0), Progress(7.0), Progress(0.25), Write("p")},
       "startp"},
      // The cap counts what the sink took, not what the target held before.
      {"exactly the cap", 10, {Write("12345"), Write("67890")}, "start1234567890"},
      {"one byte past the cap in a later block", 10, {Write("12345"), Refused("678901")}, "start12345"},
      {"a first block past the cap", 10, {Refused("12345678901")}, "start"},
      {"empty writes cost nothing", 3, {NullWrite(3), ZeroSizeWrite("xyz"), Write("abc"), Refused("d")}, "startabc"},
      {"a cap of zero takes nothing", 0, {Refused("a"), NullWrite(1)}, "start"},
  };
  // Each case gets its own sink and target, so what one case takes never counts against the next.
  for (const Case& c : cases) {
    std::string target = "start";
    CDownLoadToMemFile sink(&target, c.cap);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(Apply(sink, c.steps[i]), c.steps[i].result) << c.name << ", step " << i;
    }
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

TEST(DownLoadToMemFile, TheDefaultCapTakesSixteenMebibytesAndNoMore) {
  // 16 MiB minus one byte, then one more byte, reaches the cap of 16777216 exactly, and the third
  // write is refused.
  const std::string block(CDownLoadToMemFile::kDefaultMaxBytes - 1, 'x');
  std::string target;
  CDownLoadToMemFile sink(&target);
  EXPECT_EQ(sink.Write(block.data(), static_cast<uint32_t>(block.size())), 0);
  EXPECT_EQ(sink.Write("y", 1), 0);
  EXPECT_EQ(sink.Write("z", 1), -1);
  EXPECT_EQ(target.size(), size_t{16} << 20);
  EXPECT_EQ(target.back(), 'y');
}

TEST(DownLoadToMemFile, WithoutATargetBlocksAreDroppedAndLaterOnesStillLand) {
  CDownLoadToMemFile sink(nullptr, 4);
  EXPECT_EQ(sink.Write("abc", 3), 0);
  EXPECT_EQ(sink.Write("defgh", 5), 0);  // nothing is kept, so nothing counts against the cap
  std::string target;
  // target is a public member read on each Write, so setting it later takes effect at once. The
  // 4-byte block then fills the cap of 4 exactly.
  sink.target = &target;
  EXPECT_EQ(sink.Write("ijkl", 4), 0);
  EXPECT_EQ(target, "ijkl");
}

}  // namespace
