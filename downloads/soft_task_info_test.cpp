/*
 * Checks that a default SoftTaskInfo has state None and an empty reg handle, and that copying one
 * duplicates its eight text and four number fields while its reg handle still names the same node
 * of the parsed document. Fields are reached through member-pointer tables, so the same loops fill
 * each field, copy it, change it in the copy and check it in the original.
 */
#include "downloads/soft_task_info.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "downloads/soft_task_state.h"
#include "foundation/vqjson/document.h"

namespace {

TEST(SoftTaskInfo, StartsEmptyWithAnEmptyHandle) {
  const SoftTaskInfo info;
  EXPECT_EQ(info.state, static_cast<int32_t>(SoftTaskState::None));
  EXPECT_EQ(info.reg.GetKind(), VqJsonEx::Handle::EmptyHandle().GetKind());
  EXPECT_TRUE(info.reg.ToString().empty());
}

TEST(SoftTaskInfo, ACopyKeepsAllThirteenFieldsOwnsItsTextAndSharesTheRegNode) {
  std::wstring SoftTaskInfo::*const texts[] = {
      &SoftTaskInfo::fileName, &SoftTaskInfo::downUrl,  &SoftTaskInfo::logo,  &SoftTaskInfo::softName,
      &SoftTaskInfo::param,    &SoftTaskInfo::taskJson, &SoftTaskInfo::speed, &SoftTaskInfo::subLogo,
  };
  int32_t SoftTaskInfo::*const numbers[] = {
      &SoftTaskInfo::source, &SoftTaskInfo::softId, &SoftTaskInfo::state, &SoftTaskInfo::progress,
  };
  const auto text = [](size_t i) { return L"文本 " + std::to_wstring(i); };
  // Gives each number field a distinct value (source -1, softId 6, state 13, progress 20), so a
  // field copied into the wrong place would show.
  const auto number = [](size_t i) { return -1 + 7 * static_cast<int32_t>(i); };
  VqJsonEx::Document task;
  ASSERT_TRUE(task.Parse(LR"({"reg":["HKLM\\Software\\A"]})"));

  SoftTaskInfo original;
  for (size_t i = 0; i < std::size(texts); ++i) original.*texts[i] = text(i);
  for (size_t i = 0; i < std::size(numbers); ++i) original.*numbers[i] = number(i);
  original.reg = task.Member(L"reg");

  SoftTaskInfo copy = original;
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(copy.*texts[i], text(i)) << "text field " << i;
    (copy.*texts[i]).append(L" changed");
    EXPECT_EQ(original.*texts[i], text(i)) << "text field " << i << " is shared";
  }
  for (size_t i = 0; i < std::size(numbers); ++i) {
    EXPECT_EQ(copy.*numbers[i], number(i)) << "number field " << i;
    copy.*numbers[i] += 1000;
    EXPECT_EQ(original.*numbers[i], number(i)) << "number field " << i << " is shared";
  }
  EXPECT_EQ(copy.reg.ToString(), LR"(["HKLM\\Software\\A"])");
  // Writing through the copy's handle is expected to grow the original's array to two entries,
  // because both handles name one node.
  copy.reg.Element(1).SetString(L"HKCU\\Software\\B");
  EXPECT_EQ(original.reg.Count(), 2);
  EXPECT_EQ(original.reg.ToString(), LR"(["HKLM\\Software\\A","HKCU\\Software\\B"])");
}

}  // namespace
