// The program's skin in a real GTK window under Xvfb: what the X server shows of its rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"

namespace {

constexpr char kListFile[] = "cef/rows_host.xml";
constexpr char kListSkin[] = R"(<Window size="560,200" shadowattached="false">
  <ListBox name="list" class="list" bkcolor="white"/></Window>)";

// A window holding one list, as the program's pages hold their rows.
class RowsForm : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"RowsForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"rows_host.xml"; }
  ui::Control* CreateControl(const std::wstring& tag) override { return kit::DefaultSkinHarness::FormControls()(tag); }
};

class DefaultSkinGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    ASSERT_TRUE(harness_.IsLoaded());
    ui::GlobalManager::SetSkinReader([this](const std::wstring& path) -> std::optional<std::string> {
      const std::string file = platform::text::WideToUtf8(path);
      if (file == kListFile) return std::string(kListSkin);
      return harness_.ReadThemeFile(file);
    });
    ui::WindowImplBase::SetImageCache(&harness_.Images());
  }
  void TearDown() override { ui::WindowImplBase::SetImageCache(nullptr); }

  kit::test::RealDisplay display_;  // first: GTK and the loop outlive the harness's state
  kit::DefaultSkinHarness harness_;
};

// A program without an icon of its own: its row's icon place shows the skin's default icon on the screen, not the
// row's background.
TEST_F(DefaultSkinGtkTest, RowsWithoutAnIconShowTheDefaultIcon) {
  for (const wchar_t* row_file : {L"cef/uninstall_item.xml", L"cef/download_item.xml"}) {
    SCOPED_TRACE(platform::text::WideToUtf8(row_file));
    auto* form = new RowsForm();  // the kit owns it once created
    ASSERT_NE(form->Create(nullptr, L"rows", WS_POPUP, 0), nullptr);
    auto* list = static_cast<ui::ListBox*>(form->FindControl(L"list"));
    ASSERT_NE(list, nullptr);
    auto* row = new ui::ListContainerElement;
    ASSERT_TRUE(ui::GlobalManager::FillBoxWithCache(row, row_file, kit::DefaultSkinHarness::FormControls()));
    list->Add(row);
    form->CenterWindow();
    form->ShowWindow(true, true);
    {
      kit::test::RealDriver d(form);
      d.Settle();
      ui::Control* icon = row->FindSubControl(L"control_img");
      ASSERT_NE(icon, nullptr);
      const ui::UiRect place = icon->GetPos();
      ASSERT_FALSE(place.IsEmpty());
      // The row's own fill just left of the place, where nothing else is drawn.
      const ui::UiRect beside{place.left - 4, place.top + place.Height() / 2, place.left - 3,
                              place.top + place.Height() / 2 + 1};
      int drawn = 0;
      EXPECT_TRUE(d.WaitUntil([&] {
        const kit::Image background = d.Shown(beside);
        const kit::Image shown = d.Shown(place);
        if (background.Width() != 1 || shown.Width() != place.Width()) return false;
        drawn = 0;
        for (int y = 0; y < shown.Height(); ++y) {
          for (int x = 0; x < shown.Width(); ++x) drawn += shown.Pixel(x, y) != background.Pixel(0, 0);
        }
        return drawn > place.Width() * place.Height() / 3;
      })) << "X shows " << drawn << " pixels of the icon place unlike the row behind it";
    }
    form->Close();
    display_.loop().RunUntilIdle();
  }
}

}  // namespace
