// Geometry of the program's skin that its forms rely on: the search pop-up sizes itself from its row height, the
// download panel from its root, the download rows compute their progress fill from the row width, the uninstall
// badge sits at the tab's right edge, the question rows stack by their expanded answers, and the hot-word tiles fit
// their pop-up. Each case is laid out with the real skin, fonts and pictures at 100 % and where it matters at 150 %.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kit/skin/default_skin_harness.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/tile_box.h"
#include "platform/text/text.h"

namespace ui {
// Google Test finds this printer through argument-dependent lookup because it sits in namespace
// ui, so a failed EXPECT_EQ on two rectangles shows them as (left,top)-(right,bottom) rather than
// as raw bytes.
inline void PrintTo(const UiRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
}  // namespace ui

namespace kit {
namespace {

// Moves both corners of the control's rectangle by the origin's top-left corner, which keeps width
// and height. For example, an origin at (10,50) and a control at (20,60)-(60,100) give
// (10,10)-(50,50). The expected rectangles below are therefore independent of where the row or
// panel lands in the window.
ui::UiRect Relative(const ui::Control* origin, const ui::Control* control) {
  ui::UiRect o = origin->GetPos();
  ui::UiRect r = control->GetPos();
  return {r.left - o.left, r.top - o.top, r.right - o.left, r.bottom - o.top};
}

// A ui::Window built once from one skin file by the harness. All lookups and rows in a case go
// through it.
class SkinWindow {
 public:
  SkinWindow(DefaultSkinHarness& harness, const std::string& path) {
    // The harness parses the file at its own scale, and the document is then moved into the
    // window, which holds the control tree from then on.
    ui::SkinDocument document = harness.Build(path);
    window_.SetSkin(std::move(document));
  }
  ui::Window& window() { return window_; }
  // Uses dynamic_cast, so a control that exists under the name but has another type counts as
  // absent, just like a missing name. Either way the case fails without stopping, and null is
  // returned.
  template <typename T = ui::Control>
  T* Find(const wchar_t* name) {
    auto* control = dynamic_cast<T*>(window_.FindControl(name));
    EXPECT_NE(control, nullptr);
    return control;
  }
  // Builds a row the way the forms do: it fills a fresh ListContainerElement from the row file
  // through GlobalManager's cache, using the forms' control callback. The row is handed to the
  // list by Add, and nothing here deletes it.
  ui::ListContainerElement* AddRow(ui::Box* list, const wchar_t* row_file) {
    auto* row = new ui::ListContainerElement;
    EXPECT_TRUE(ui::GlobalManager::FillBoxWithCache(row, row_file, DefaultSkinHarness::FormControls()));
    list->Add(row);
    return row;
  }

 private:
  ui::Window window_;
};

// Expected positions relative to the middle row. For the name only the horizontal extent is
// checked, and content_after_resize is the window's content size in pixels.
struct SearchRowCase {
  int dpi;
  ui::UiRect soft_image;
  int name_left, name_right;
  ui::UiRect install;
  ui::UiSize content_after_resize;
};

TEST(DefaultSkinLayout, SearchPopUpRowsAndTheSizeTheFormGivesThem) {
  const SearchRowCase cases[] = {
      {100, {10, 10, 50, 50}, 70, 195, {205, 20, 261, 40}, {273, 215}},
      {150, {15, 15, 75, 75}, 105, 293, {308, 30, 392, 60}, {410, 323}},
  };
  for (const SearchRowCase& c : cases) {
    SCOPED_TRACE(c.dpi);
    DefaultSkinHarness harness(c.dpi);
    SkinWindow skin(harness, "cef/searchlist.xml");
    auto* list = skin.Find<ui::ListBox>(L"list_search");
    for (int i = 0; i < 3; ++i) skin.AddRow(list, L"cef/searchlist_item.xml");
    // The form: 60 per row plus the 35 of the header, in design units.
    skin.window().Resize(273, 60 * 3 + 35);
    // Layout is run here so that the positions read below reflect the resize and the three rows
    // just added.
    skin.window().ArrangeNow();
    EXPECT_EQ(skin.window().GetContentSize(), c.content_after_resize);
    // The middle row is used so that a row with neighbours on both sides is measured.
    ui::Control* row = list->GetItemAt(1);
    auto* box = static_cast<ui::Box*>(row);
    EXPECT_EQ(Relative(row, box->FindSubControl(L"soft_image")), c.soft_image);
    ui::UiRect name = Relative(row, box->FindSubControl(L"soft_name"));
    EXPECT_EQ(name.left, c.name_left);
    EXPECT_EQ(name.right, c.name_right);
    EXPECT_EQ(Relative(row, box->FindSubControl(L"btn_search_install")), c.install);
    // At 100 % the three rows take 3 x 60 = 180 and sit under the 35 of the header. If the row
    // height or the header changed, this bottom edge would drift from the content rectangle.
    EXPECT_EQ(list->GetItemAt(2)->GetPos().bottom, skin.window().GetContentRect().bottom)
        << "the three rows fill the resized pop-up exactly";
  }
}

TEST(DefaultSkinLayout, DownloadPanelTakesItsRootsSizeAndRowsTheirWidth) {
  // The root's size, scaled: 328 x 410 at 100 % becomes 492 x 615 at 150 %. The estimate is given
  // 1920 x 1080 as the room available.
  const std::pair<int, ui::UiSize> outer_sizes[] = {{100, {328, 410}}, {150, {492, 615}}};
  for (const auto& [dpi, outer] : outer_sizes) {
    DefaultSkinHarness harness(dpi);
    SkinWindow skin(harness, "cef/download.xml");
    EXPECT_EQ(skin.window().EstimateOuterSize({1920, 1080}), outer) << dpi;
  }

  // The harness defaults to 100 %, so the pixel values below are design units.
  DefaultSkinHarness harness;
  SkinWindow skin(harness, "cef/download.xml");
  // This is the estimated 328 x 410 with 28 taken off each way.
  skin.window().Resize(300, 382);
  auto* list = skin.Find<ui::ListBox>(L"list");
  ui::ListContainerElement* running = skin.AddRow(list, L"cef/download_item.xml");
  ui::ListContainerElement* failed = skin.AddRow(list, L"cef/download_item.xml");
  // Showing the retry button pushes the delete button 21 to the left (its width of 16 plus a gap
  // of 5), so the failed row checks that both buttons fit.
  failed->FindSubControl(L"btn_retry")->SetVisible(true);
  // The form sizes the fill from the row's width: 42 % of it.
  skin.window().ArrangeNow();
  const int row_width = running->GetPos().Width();
  EXPECT_EQ(row_width, 280);
  // The fill width follows the form's rule in integer arithmetic: 280 * 42 / 100 = 117 (117.6
  // truncated). That 117 is the right edge expected for label_progress below.
  running->FindSubControl(L"label_progress")->SetFixedWidth(row_width * 42 / 100, false);
  // A second layout is needed so that the new fixed width takes effect before the positions are
  // read.
  skin.window().ArrangeNow();
  const std::tuple<ui::ListContainerElement*, const wchar_t*, ui::UiRect> cases[] = {
      {running, L"label_progress", {0, 0, 117, 60}},  {running, L"control_img", {10, 5, 58, 53}},
      {running, L"btn_del", {254, 21, 270, 37}},      {failed, L"btn_del", {233, 21, 249, 37}},
      {failed, L"btn_retry", {254, 21, 270, 37}},
  };
  for (const auto& [row, name, rect] : cases) {
    EXPECT_EQ(Relative(row, row->FindSubControl(name)), rect) << platform::text::WideToUtf8(name);
  }
  EXPECT_EQ(running->GetPos().Height(), 60) << "the floating fill adds nothing to the row's height";
  // The row's left edge sits 10 inside the list.
  EXPECT_EQ(running->GetPos().left - list->GetPos().left, 10);
}

// One badge width and the pixel positions it must produce on the update tab.
struct BadgeCase {
  int dpi;
  int count_width;  // design units, as the main window sets it for one or two digits
  int left, right;  // window x of the badge
  int tab_width, tab_height;
};

// The right edge stays put while the badge widens leftward. At 100 %, a width of 16 gives 102 to
// 118 and a width of 30 gives 88 to 118. At 150 % the widths become 24 and 45, giving 153 and 132
// to 177. The tab scales from 130 x 44 to 195 x 66.
TEST(DefaultSkinLayout, MainWindowBadgeSitsAtItsTabsRightEdge) {
  const BadgeCase cases[] = {
      {100, 16, 102, 118, 130, 44},
      {100, 30, 88, 118, 130, 44},
      {150, 16, 153, 177, 195, 66},
      {150, 30, 132, 177, 195, 66},
  };
  for (const BadgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " % width " << c.count_width);
    DefaultSkinHarness harness(c.dpi);
    SkinWindow skin(harness, "cef/main.xml");
    auto* badge = skin.Find<ui::Label>(L"lbl_need_update_count");
    // The badge is shown before layout so that it is given a position at all.
    badge->SetVisible(true);
    badge->SetFixedWidth(c.count_width);
    skin.window().ArrangeNow();
    ui::UiRect tab = badge->GetParent()->GetPos();
    ui::UiRect rect = badge->GetPos();
    EXPECT_EQ(tab.Width(), c.tab_width);
    EXPECT_EQ(tab.Height(), c.tab_height);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.right, c.right);
    // Integer division: a tab of 44 and a badge of 17 would expect a top offset of 13.
    EXPECT_EQ(rect.top - tab.top, (tab.Height() - rect.Height()) / 2) << "centred on its tab";
    // A hit test at the badge's centre must return the tab opt_update and not the badge, so the
    // badge does not take the click.
    EXPECT_EQ(skin.window().FindControlAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}),
              skin.Find(L"opt_update"))
        << "a click on the badge reaches the tab";
  }
}

// Every answer is 60 high. An expanded row is 115 and a collapsed one is 55, so the third row
// starts at 170 whichever of the first two is open (115 + 55 or 55 + 115).
TEST(DefaultSkinLayout, QuestionRowsStackByTheirAnswers) {
  DefaultSkinHarness harness;
  SkinWindow skin(harness, "cef/feedback_new.xml");
  auto* list = skin.Find<ui::ListBox>(L"list_question_0");
  ui::ListContainerElement* rows[3];
  for (auto*& row : rows) {
    row = skin.AddRow(list, L"cef/question_item.xml");
    // The form's answer height for 31 characters: ceil(31 / 30) * 20 + 20.
    row->FindSubControl(L"lbl_content")->SetFixedHeight(60);
  }
  // Shows the second page of tab_feedback so that the question list's rows are given positions.
  static_cast<ui::Box*>(skin.Find(L"tab_feedback"))->GetItemAt(1)->SetVisible(true);
  const std::pair<int, std::array<int, 3>> cases[] = {
      {0, {0, 115, 170}},  // the first expanded
      {1, {0, 55, 170}},   // the second expanded instead
  };
  for (const auto& [expanded, tops] : cases) {
    // Exactly one answer is visible in each pass. The rows are reused across passes, so every
    // row's state is set each time.
    for (int i = 0; i < 3; ++i) rows[i]->FindSubControl(L"vbox_answer")->SetVisible(i == expanded);
    skin.window().ArrangeNow();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rows[i]->GetPos().top - list->GetPos().top, tops[i]) << "expanded " << expanded << " row " << i;
    }
  }
}

// Ten word tiles and six program tiles, the counts the reference scene also uses.
TEST(DefaultSkinLayout, HotWordTilesFitTheirPopUp) {
  DefaultSkinHarness harness;
  SkinWindow skin(harness, "cef/hotword_new.xml");
  auto* words = skin.Find<ui::TileBox>(L"tbox_hotword");
  auto* softs = skin.Find<ui::TileBox>(L"tbox_hotsoft");
  for (int i = 0; i < 10; ++i) skin.AddRow(words, L"cef/hotword_item_new.xml");
  for (int i = 0; i < 6; ++i) skin.AddRow(softs, L"cef/hotsoft_item.xml");
  skin.window().ArrangeNow();
  const ui::UiRect content = skin.window().GetContentRect();
  // Each tile box is checked on its own; tiles of different boxes are not compared with each
  // other.
  for (ui::TileBox* tiles : {words, softs}) {
    // Each row with its margins must stay inside the window and clear of the other rows.
    std::vector<ui::UiRect> outer;
    for (size_t i = 0; i < tiles->GetCount(); ++i) {
      ui::Control* row = tiles->GetItemAt(i);
      const ui::UiRect r = row->GetPos();
      const ui::UiMargin& m = row->GetMargin();
      // Widens the rectangle by the row's margins, so that the margins themselves must not poke
      // out or overlap.
      outer.push_back({r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom});
    }
    for (size_t i = 0; i < outer.size(); ++i) {
      // Only the bottom and right edges are checked against the window.
      EXPECT_LE(outer[i].bottom, content.bottom) << "tile " << i << " is cut by the window's bottom";
      EXPECT_LE(outer[i].right, content.right) << "tile " << i << " is cut by the window's right edge";
      for (size_t j = i + 1; j < outer.size(); ++j) {
        // Two tiles are apart when one lies wholly left, right, above or below the other. Tiles
        // that only touch at an edge count as apart, because the comparisons use <=.
        const bool apart = outer[i].right <= outer[j].left || outer[j].right <= outer[i].left ||
                           outer[i].bottom <= outer[j].top || outer[j].bottom <= outer[i].top;
        EXPECT_TRUE(apart) << "tiles " << i << " and " << j << " overlap";
      }
    }
  }
}

TEST(DefaultSkinLayout, UninstallRowsAreSixtyHighWithTheirButtonCentred) {
  DefaultSkinHarness harness;
  SkinWindow skin(harness, "cef/main.xml");
  // The uninstall panel is shown so that its list is laid out.
  skin.Find(L"main_uninstall")->SetVisible(true);
  auto* list = skin.Find<ui::ListBox>(L"uninstall_list");
  for (int i = 0; i < 3; ++i) skin.AddRow(list, L"cef/uninstall_item.xml");
  list->GetItemAt(1)->SetVisible(true);
  // The second row trades its label box for the loading box, the state of a program being
  // uninstalled.
  static_cast<ui::Box*>(list->GetItemAt(1))->FindSubControl(L"hbox_label")->SetVisible(false);
  static_cast<ui::Box*>(list->GetItemAt(1))->FindSubControl(L"hbox_loading")->SetVisible(true);
  skin.window().ArrangeNow();
  for (size_t i = 0; i < list->GetCount(); ++i) {
    auto* row = static_cast<ui::Box*>(list->GetItemAt(i));
    EXPECT_EQ(row->GetPos().Height(), 60);
    // Rows stack with no gap: their tops are at 0, 60 and 120 within the list.
    EXPECT_EQ(row->GetPos().top - list->GetPos().top, static_cast<int>(60 * i));
    // The button's top is 15 and the icon's top is 6, both inside a row 60 high.
    EXPECT_EQ(Relative(row, row->FindSubControl(L"btn_uninstall")).top, 15);
    EXPECT_EQ(Relative(row, row->FindSubControl(L"control_img")).top, 6);
    EXPECT_EQ(row->GetPos().right, list->GetPos().right - 10) << "side margins of 10";
  }
  // The loading box takes the place of the date and size, so the button does not move.
  auto button_x = [&](size_t i) {
    return static_cast<ui::Box*>(list->GetItemAt(i))->FindSubControl(L"btn_uninstall")->GetPos().left;
  };
  // The first row shows its label box and the second its loading box, so equal x proves the swap
  // leaves the button where it was.
  EXPECT_EQ(button_x(0), button_x(1));
}

}  // namespace
}  // namespace kit
