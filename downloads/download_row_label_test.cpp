// The panel rows' labels keep what they measured, and measure again whenever what they show or how they show it
// changes: a kept size that no longer fits its text would cut it off or leave a gap.
#include "downloads/download_row_label.h"

#include <gtest/gtest.h>

#include "downloads/testing/download_forms_fixture.h"

namespace downloads_test {
namespace {

using DownloadRowLabelTest = DownloadFormsFixture;

TEST_F(DownloadRowLabelTest, MeasuresAgainForANewTextSpaceOrAttribute) {
  DownloadRowLabel label;
  label.SetAttribute(L"font", L"system_12");
  const ui::UiSize wide{500, 100};
  EXPECT_EQ(label.EstimateSize(wide), (ui::UiSize{0, 0}));
  label.SetText(L"42%  512KB/s");
  const ui::UiSize short_text = label.EstimateSize(wide);
  EXPECT_GT(short_text.cx, 0);
  label.SetText(L"100%  1.5MB/S 下载中");
  EXPECT_GT(label.EstimateSize(wide).cx, short_text.cx);
  label.SetText(L"42%  512KB/s");
  EXPECT_EQ(label.EstimateSize(wide), short_text);
  // One line takes the same size in any space.
  EXPECT_EQ(label.EstimateSize({40, 100}), short_text);
  label.SetAttribute(L"font", L"system_bold_16");
  EXPECT_GT(label.EstimateSize(wide).cx, short_text.cx);

  // Several lines wrap in the space given.
  DownloadRowLabel lines;
  lines.SetAttribute(L"singleline", L"false");
  lines.SetText(L"下载失败，请重试 下载失败，请重试 下载失败，请重试");
  const ui::UiSize roomy = lines.EstimateSize(wide);
  const ui::UiSize narrow = lines.EstimateSize({60, 100});
  EXPECT_GT(narrow.cy, roomy.cy);
  EXPECT_EQ(lines.EstimateSize(wide), roomy);
}

}  // namespace
}  // namespace downloads_test
