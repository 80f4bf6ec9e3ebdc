#include "downloads/soft_task_info.h"

#include <gtest/gtest.h>

#include "downloads/soft_task_state.h"
#include "foundation/vqjson/document.h"

namespace {

TEST(SoftTaskInfo, StartsEmptyWithAnEmptyHandle) {
  const SoftTaskInfo info;
  EXPECT_EQ(info.state, static_cast<int32_t>(SoftTaskState::None));
  EXPECT_EQ(info.reg.GetKind(), VqJsonEx::Handle::EmptyHandle().GetKind());
  EXPECT_TRUE(info.reg.ToString().empty());
}

TEST(SoftTaskInfo, ACopyOwnsItsTextButSharesTheRegNode) {
  VqJsonEx::Document task;
  ASSERT_TRUE(task.Parse(LR"({"reg":["HKLM\\Software\\A"]})"));

  SoftTaskInfo original;
  original.fileName = L"setup.exe";
  original.softId = 42;
  original.state = static_cast<int32_t>(SoftTaskState::Queued);
  original.reg = task.Member(L"reg");

  SoftTaskInfo copy = original;
  copy.fileName = L"other.exe";
  copy.reg.Element(1).SetString(L"HKCU\\Software\\B");

  EXPECT_EQ(original.fileName, L"setup.exe");
  EXPECT_EQ(copy.softId, 42);
  EXPECT_EQ(copy.state, static_cast<int32_t>(SoftTaskState::Queued));
  EXPECT_EQ(original.reg.Count(), 2);
  EXPECT_EQ(original.reg.ToString(), LR"(["HKLM\\Software\\A","HKCU\\Software\\B"])");
}

}  // namespace
