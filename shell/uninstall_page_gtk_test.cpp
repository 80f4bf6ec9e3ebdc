// The uninstall page as a user meets it: the main window's skin in a real GTK window on the test's X server, with
// real rows from real hives, driven by the real pointer and keyboard, and what X shows compared with reviewed
// reference images at 100 % and 150 %.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kit/comp/dialog_responders.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/button.h"
#include "kit/windows/screen.h"
#include "platform/fs/path_map.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "shell/icon_test_files.h"
#include "shell/uninstall_page_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_page_test {
namespace {

// Fixed days, so the dates the rows show never change.
constexpr std::int64_t kMarch2024 = 1710720000;     // 2024-03-18
constexpr std::int64_t kNovember2023 = 1698883200;  // 2023-11-02
constexpr std::int64_t kDecember2022 = 1670371200;  // 2022-12-07
constexpr std::int64_t kJune2021 = 1623196800;      // 2021-06-09

constexpr wchar_t kLeftoverDemo[] = L"残留演示 VzLeftoverDemo";
constexpr wchar_t kDemoTool[] = L"演示工具 VzDemoTool";

class UninstallPageGtkTest : public PageTest, public ::testing::WithParamInterface<int> {
 protected:
  int Scale() const override { return GetParam(); }
  bool RealInput() const override { return true; }

  void WriteMachine() {
    // Each program its own icon; one whose icon is gone shows the Windows Installer's.
    const struct {
      const char* file;
      std::uint32_t colour;
    } icons[] = {{"input.ico", 0xff2f80ed}, {"viewer.ico", 0xffeb5757}, {"studio.ico", 0xff27ae60}};
    for (const auto& icon : icons) {
      vztest::WriteBytes(program_->DriveCHost(std::string("Icons/") + icon.file),
                         icon_test::IconFile({{48, 32, icon.colour}, {96, 32, icon.colour}}));
    }
    vztest::WriteBytes(program_->DriveCHost("Windows/SYSTEM32/MsiExec.exe"),
                       icon_test::ProgramWithIcons({{48, 32, 0xff9b51e0}, {96, 32, 0xff9b51e0}}));
    WritePrograms({
        {.name = L"澄川输入法", .key = L"Input", .estimated_size_kb = 87347, .written = kMarch2024,
         .version = L"3.2.0", .publisher = L"澄川软件", .location = L"C:\\Program Files\\Input",
         .icon = L"C:\\Icons\\input.ico"},
        {.name = L"图片查看器", .key = L"Viewer", .written = kNovember2023, .icon = L"\"C:\\Icons\\viewer.ico\",0"},
        {.name = L"视频工作室 Studio", .key = L"Studio", .estimated_size_kb = 1153433, .written = kDecember2022,
         .icon = L"C:\\Icons\\studio.ico"},
        {.name = L"表格助手", .key = L"Sheets", .estimated_size_kb = 20480, .written = kJune2021,
         .uninstall = L"MsiExec.exe /X{5A1C0D2E-0000-4000-8000-00000000AB12}"},
    });
    WriteLeftovers();
  }

  std::string Reference(const std::string& name) const {
    return Scale() == 100 ? name + ".png" : name + "_" + std::to_string(Scale()) + ".png";
  }
  void ExpectShowsReference(const std::string& name) {
    real_driver_->Settle();
    real_driver_->ExpectShows(OnScreen(), SHELL_UNINSTALL_TESTDATA, Reference(name), SHELL_UNINSTALL_TEST_OUTPUT);
  }
};

TEST_P(UninstallPageGtkTest, AUsersWayThroughThePage) {
  WriteMachine();
  ASSERT_TRUE(OpenAndScan());
  ASSERT_EQ(RowNames(), (std::vector<std::wstring>{L"澄川输入法", L"图片查看器", L"视频工作室 Studio", L"表格助手",
                                                   kLeftoverDemo, kDemoTool}));
  ExpectNoMissingGlyph();
  ExpectShowsReference("uninstall_page");

  // The pointer on a row: its details button shows; the button opens the details beside the pointer.
  UninstallItem* viewer = RowNamed(L"图片查看器");
  HoverAt(Find(L"label_name", viewer));
  ASSERT_TRUE(IsShown(L"btn_showtip", viewer));
  ExpectShowsItsPaint();
  ClickAt(Find(L"btn_showtip", viewer));
  ASSERT_TRUE(IsShown(L"tip_uninstall"));
  EXPECT_EQ(TextOf(L"tip_name"), L"图片查看器");
  const ui::UiRect tip = Find(L"tip_uninstall")->GetPos();
  const ui::UiRect button = Find(L"btn_showtip", viewer)->GetPos();
  EXPECT_EQ(tip.left, (button.left + button.right) / 2);
  ExpectNoMissingGlyph();
  ExpectShowsReference("uninstall_page_details");
  // A press outside the panel closes it.
  PressAt({tip.right + ui::DpiManager::ScaleInt(40), tip.top + ui::DpiManager::ScaleInt(10)});
  EXPECT_FALSE(IsShown(L"tip_uninstall"));
  ExpectShowsItsPaint();

  // A filter, then a search typed on the keyboard.
  Driver().Click(L"opt_uninstall_big");
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"视频工作室 Studio"}));
  Driver().Click(L"opt_uninstall_all");
  Search(L"Vz");
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{kLeftoverDemo, kDemoTool}));
  Search(L"");
  EXPECT_EQ(RowNames().size(), 6u);

  // Sorted by size in the sort box's drop-down.
  ChooseSort(1);
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"视频工作室 Studio", L"澄川输入法", L"表格助手", kLeftoverDemo,
                                                   kDemoTool, L"图片查看器"}));
  ExpectShowsReference("uninstall_page_by_size");

  // A leftover clean, confirmed: its row goes, the badge counts one.
  kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDYES; });
  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  ASSERT_TRUE(RunUntil([&] { return RowNames().size() == 5u; }));
  EXPECT_EQ(TextOf(L"lbl_residual_count"), L"1");
  ExpectShowsItsPaint();

  // "Problem software" lists nothing: the list is shown empty.
  Driver().Click(L"opt_uninstall_error");
  EXPECT_TRUE(RowNames().empty());
  ExpectShowsItsPaint();
  Driver().Click(L"opt_uninstall_all");
  // The rescan lists what there is.
  ASSERT_TRUE(Rescan());
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{L"澄川输入法", L"图片查看器", L"视频工作室 Studio", L"表格助手",
                                                   kDemoTool}));
  ExpectShowsItsPaint();
}

// A long list builds the rows it shows, not the thousands it holds; the rows a wheel scroll brings into view
// show their programs at once.
TEST_P(UninstallPageGtkTest, RowsScrolledIntoViewShowTheirPrograms) {
  WriteManyPrograms(400);
  ASSERT_TRUE(OpenAndScan());
  real_driver_->Settle();
  auto* list = dynamic_cast<ui::ListBox*>(Find(L"uninstall_list"));
  ASSERT_NE(list, nullptr);
  const auto expect_rows_in_view_show_their_names = [&](const char* when) {
    const ui::UiRect view = list->GetPos();
    int built = 0;
    for (UninstallItem* row : Rows()) {
      built += row->IsBuilt() ? 1 : 0;
      if (row->GetPos().Intersect(view).IsEmpty()) continue;
      ASSERT_TRUE(row->IsBuilt()) << when << ": " << platform::text::WideToUtf8(row->GetName()) << " shows nothing";
      // Read without building: what the row holds now is what X shows.
      auto* label = dynamic_cast<ui::Label*>(row->FindSubControl(L"label_name"));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->GetText(), row->GetName()) << when;
    }
    EXPECT_LT(built, 60) << when << ": rows out of view were built";
    ExpectShowsItsPaint();
    ExpectNoMissingGlyph();
  };
  expect_rows_in_view_show_their_names("first screen");
  Driver().Wheel(L"uninstall_list", -25);
  real_driver_->Settle();
  ASSERT_GT(list->GetScrollPosY(), 0);
  expect_rows_in_view_show_their_names("after the wheel");
}

INSTANTIATE_TEST_SUITE_P(Scales, UninstallPageGtkTest, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace uninstall_page_test
