// The combo's drop-down over the headless host: where it opens, what it lists, how a choice is made or dropped,
// and what the combo and its window's root see.

#include "kit/windows/combo_drop_wnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/combo_drop_row.h"
#include "kit/windows/screen.h"

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A form holding one combo 110 × 30 at (20,40) of its content and a plain button beside it.
class ComboForm : public WindowImplBase {
 public:
  // The markup is kept as given and handed back by GetSkinXml, so each test can give its form its
  // own skin.
  explicit ComboForm(std::string skin) : skin_(std::move(skin)) {}

 protected:
  std::wstring GetWindowClassName() const override { return L"ComboForm"; }
  std::wstring GetSkinFolder() override { return L"test"; }
  std::wstring GetSkinFile() override { return L"combo.xml"; }
  std::optional<std::string> GetSkinXml() override { return skin_; }

 private:
  std::string skin_;
};

// The 110 × 30 combo with margin 20,40 puts the face at (20,40)-(130,70) of the content; the other
// test skins keep this combo geometry, so the same coordinates hold throughout.
constexpr char kFormSkin[] = R"(<Window size="400,300" shadowattached="false"><VBox name="root">
    <Combo name="combo" width="110" height="30" margin="20,40,0,0"/>
    <Button name="other" width="50" height="20"/>
  </VBox></Window>)";

// One line per select event the root sees, as "name select(wParam,lParam)"; the choice cases clear
// it before each run.
struct Log {
  std::vector<std::string> lines;
};

class ComboDropTest : public KitUiTest {
 protected:
  void SetUp() override {
    KitUiTest::SetUp();
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  }
  void TearDown() override {
    // FromHandle finds the form only while its handle is live, so a form that a case already
    // closed is not closed again; Settle lets pending closes run before the loop that carries them
    // is destroyed.
    if (WindowImplBase* form = WindowImplBase::FromHandle(form_hwnd_)) form->Close();
    Settle();
    loop_.reset();
    // An empty list undoes any work areas a test set, so the next test starts from the default
    // screen.
    SetMonitorWorkAreas({});
    KitUiTest::TearDown();
  }

  // Opens the form with its outer top-left at `at` and `count` items of 30 ("item 0", "item 1"…), item 0 selected.
  Combo* OpenForm(CPoint at, int count, const std::string& skin = kFormSkin) {
    // The unique_ptr frees the form if Create yields no handle; once a handle exists, the form is
    // released to the kit, the same pattern ComboDropWnd::Open follows.
    auto form = std::make_unique<ComboForm>(skin);
    form_hwnd_ = form->Create(nullptr, L"form", WS_POPUP, 0, true, {at.x, at.y, at.x + 400, at.y + 300});
    if (!form_hwnd_) return nullptr;
    form_ = form.release();
    form_->ShowWindow(true, true);
    auto* combo = dynamic_cast<Combo*>(form_->FindControl(L"combo"));
    if (!combo) return nullptr;
    // Each item is fixed at 30 high with a selected colour, so the size and scroll figures below
    // are whole multiples of 30 and a highlighted item paints differently.
    for (int i = 0; i < count; ++i) {
      auto* item = new ListContainerElement();
      item->SetText(L"item " + std::to_wstring(i));
      item->SetFixedHeight(30);
      item->SetAttribute(L"selectedcolor", L"#ff3d86f8");
      combo->Add(item);
    }
    // Selected before the handler is attached, so this starting selection never reaches the log.
    combo->SelectItem(0);
    // The log records wParam and lParam as the tests expect them: a user's choice of item 2 reads
    // select(2,0), while SelectItem(2, true) reads select(2,1).
    form_->GetRoot()->AttachBubbledEvent(kEventSelect, [this](const EventArgs& e) {
      log_.lines.push_back(Narrow(e.pSender->GetName()) + " select(" + std::to_string(static_cast<int>(e.wParam)) +
                           "," + std::to_string(static_cast<int>(e.lParam)) + ")");
      return true;
    });
    // Runs pending layout, so combo->GetPos() below is the arranged face and not an empty rect.
    Settle();
    return combo;
  }
  // Copies each wchar_t into a char, so only ASCII names come through unchanged; the names used
  // here are all ASCII.
  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  // A user's click on the combo's face; the drop-down it opened, or null.
  ComboDropWnd* ClickCombo(Combo* combo) {
    Click(form_, combo->GetPos());
    Settle();
    // The open drop-down, if any, is found by its class name alone and not through the combo, so a
    // window left open by a failed case is seen too.
    return OpenDrop();
  }
  static ComboDropWnd* OpenDrop() {
    return dynamic_cast<ComboDropWnd*>(WindowImplBase::FromHandle(kit::FindWindow(ComboDropWnd::kClassName, {})));
  }
  static void Click(Window* window, const UiRect& rect) {
    // Integer halves of the edges; for the face (20,40)-(130,70), the press lands at (75,55).
    CPoint centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    window->InjectMouseMove(centre);
    window->InjectLeftButtonDown(centre);
    window->InjectLeftButtonUp(centre);
  }
  // Null when the list holds something other than a row, so a case fails on the pointer instead of
  // misreading a control.
  static ComboDropRow* Row(ComboDropWnd* drop, int index) {
    return dynamic_cast<ComboDropRow*>(drop->GetList()->GetItemAt(static_cast<size_t>(index)));
  }
  // Runs every posted task until none is left, including closes and repaints queued by the act.
  void Settle() { loop_->RunUntilIdle(); }

  std::unique_ptr<nbase::MessageLoop> loop_;
  ComboForm* form_ = nullptr;
  HWND form_hwnd_ = nullptr;
  Log log_;
};

struct PlaceCase {
  const char* what;
  UiRect combo;
  UiSize size;
  UiRect expected;
};

// Place alone, with no window: a 1920 × 1040 work area and each combo rect given in screen pixels.
TEST(ComboDropPlacement, BelowTheComboElseAboveAlwaysInsideTheWorkArea) {
  const UiRect work{0, 0, 1920, 1040};
  // In the bottom-edge case there are 110 px below and 900 px above, so the box opens at 900-180 =
  // 720. With no room either way, 600 px above beats 410 px below, and top = 600-700 = -100 is
  // clamped into [0, 340], giving 0. At the right edge, left 1850 is clamped to 1920-110 = 1810.
  const PlaceCase cases[] = {
      {"room below", {100, 100, 210, 130}, {110, 180}, {100, 130, 210, 310}},
      {"exactly enough room below", {100, 830, 210, 860}, {110, 180}, {100, 860, 210, 1040}},
      {"bottom edge: opens above", {100, 900, 210, 930}, {110, 180}, {100, 720, 210, 900}},
      {"right edge: pulled left", {1850, 100, 1960, 130}, {110, 180}, {1810, 130, 1920, 310}},
      {"left of the screen: pushed right", {-40, 100, 70, 130}, {110, 180}, {0, 130, 110, 310}},
      {"no room either way: the larger side, kept inside", {100, 600, 210, 630}, {110, 700}, {100, 0, 210, 700}},
      {"taller than the work area: cut to it", {100, 500, 210, 530}, {110, 2000}, {100, 0, 210, 1040}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ComboDropWnd::Place(c.combo, c.size, work), c.expected);
  }
}

TEST_F(ComboDropTest, OpensUnderTheComboOrAboveItAtTheBottomOfTheScreen) {
  struct Case {
    const char* what;
    CPoint form_at;
    UiRect expected;
  };
  // The combo's face is at (20,40)-(130,70) of the form; three items of 30 make a box 110 × 90.
  const Case cases[] = {
      {"room below", {300, 200}, {320, 270, 430, 360}},
      {"combo near the bottom of the work area", {300, 900}, {320, 850, 430, 940}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Combo* combo = OpenForm(c.form_at, 3);
    ASSERT_NE(combo, nullptr);
    ComboDropWnd* drop = ClickCombo(combo);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetWindowRect(true), c.expected);
    EXPECT_TRUE(drop->IsWindowVisible());
    // The pop-up must take the foreground; otherwise the WM_KILLFOCUS it handles would never come
    // when the user clicks elsewhere.
    EXPECT_EQ(GetForegroundWindow(), drop->GetHWND()) << "opened with the keyboard focus";
    EXPECT_EQ(drop->GetOwner(), form_hwnd_);
    // The drop-down's owner is the form, so closing the form must take the pop-up with it; a
    // drop-down left behind would show in the next case.
    form_->Close();
    Settle();
    EXPECT_EQ(OpenDrop(), nullptr) << "closing the combo's window closes its drop-down";
  }
}

TEST_F(ComboDropTest, SizeIsTheDropBoxSizeOrUpToSixItemsAndScrollsWhenLonger) {
  struct Case {
    const char* what;
    const char* combo_attributes;
    int items;
    UiSize expected;
    int scroll_range;
  };
  // With no dropboxsize, the height stops at six rows of 30 (180). Ten rows make 300, which leaves
  // 300-180 = 120 to scroll. A dropboxsize of 150,100 gives 300-100 = 200.
  const Case cases[] = {
      {"two items", "", 2, {110, 60}, 0},
      {"six items", "", 6, {110, 180}, 0},
      {"ten items: six shown, the rest scrolls", "", 10, {110, 180}, 120},
      {"dropboxsize wins", R"(dropboxsize="150,100")", 10, {150, 100}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own skin so the combo's attributes can vary; the combo's geometry matches
    // kFormSkin, so the face is still at (20,40).
    std::string skin = std::string(R"(<Window size="400,300" shadowattached="false"><VBox name="root">)") +
                       R"(<Combo name="combo" width="110" height="30" margin="20,40,0,0" )" + c.combo_attributes +
                       "/></VBox></Window>";
    Combo* combo = OpenForm({300, 200}, c.items, skin);
    ASSERT_NE(combo, nullptr);
    ComboDropWnd* drop = ClickCombo(combo);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetWindowRect(true).Width(), c.expected.cx);
    EXPECT_EQ(drop->GetWindowRect(true).Height(), c.expected.cy);
    // Checked before the scroll range, because a missing row would change the list's height and
    // make the range wrong for another reason.
    ASSERT_EQ(drop->GetList()->GetCount(), static_cast<size_t>(c.items)) << "one line per item";
    EXPECT_EQ(drop->GetList()->GetScrollRangeY(), c.scroll_range);
    form_->Close();
    Settle();
  }
}

// What the user does once the drop-down is open, and what follows. The combo starts with item 0 of four selected.
struct ChoiceCase {
  // Each act takes the fixture so it can reach helpers such as PressOutside. root_sees is the log
  // the case expects, and selection is the combo's expected selection afterwards.
  const char* what;
  std::function<void(ComboDropTest&, ComboDropWnd*)> act;
  std::vector<std::string> root_sees;
  int selection;
};

class ComboChoiceTest : public ComboDropTest {
 public:
  void PressOutside(ComboDropWnd* drop) {
    // What the host's pointer grab delivers for a press on another window: a point outside the pop-up.
    CPoint outside{-30, 15};
    drop->InjectLeftButtonDown(outside);
    drop->InjectLeftButtonUp(outside);
  }
  HWND OtherWindow() {
    // Released to the kit only when Create yields a handle. The choice loop finds and closes the
    // window by class and title after each case.
    auto other = std::make_unique<ComboForm>(kFormSkin);
    HWND hwnd = other->Create(nullptr, L"other", WS_POPUP, 0, true, {900, 100, 1300, 400});
    if (hwnd) other.release();
    return hwnd;
  }
};

TEST_F(ComboChoiceTest, ChoosingOrDismissing) {
  // Highlight starts on item 0. Down, Down moves it 0→1→2, and Return chooses 2. Six Downs stop at
  // the last index, 3. Up on 0 stays at max(-1,0) = 0, and Return chooses the current selection,
  // so no event is raised. A hover on row 3 moves the highlight there. Escape, losing the focus, a
  // press outside and a close from the program all end with no choice.
  const ChoiceCase cases[] = {
      {"click on the third item", [](ComboDropTest&, ComboDropWnd* d) { Click(d, Row(d, 2)->GetPos()); },
       {"combo select(2,0)"}, 2},
      {"Down, Down, Return", [](ComboDropTest&, ComboDropWnd* d) {
         d->InjectKeyDown(VK_DOWN);
         d->InjectKeyDown(VK_DOWN);
         d->InjectKeyDown(VK_RETURN);
       }, {"combo select(2,0)"}, 2},
      {"Down past the last item stays on it", [](ComboDropTest&, ComboDropWnd* d) {
         for (int i = 0; i < 6; ++i) d->InjectKeyDown(VK_DOWN);
         d->InjectKeyDown(VK_RETURN);
       }, {"combo select(3,0)"}, 3},
      {"Up on the first item, Return: the same item, nothing raised", [](ComboDropTest&, ComboDropWnd* d) {
         d->InjectKeyDown(VK_UP);
         d->InjectKeyDown(VK_RETURN);
       }, {}, 0},
      {"pointing at the fourth item, then Return", [](ComboDropTest&, ComboDropWnd* d) {
         UiRect r = Row(d, 3)->GetPos();
         d->InjectMouseMove({r.left + 5, r.top + 5});
         d->InjectKeyDown(VK_RETURN);
       }, {"combo select(3,0)"}, 3},
      {"Escape after moving down", [](ComboDropTest&, ComboDropWnd* d) {
         d->InjectKeyDown(VK_DOWN);
         d->InjectKeyDown(VK_ESCAPE);
       }, {}, 0},
      {"another window takes the focus", [](ComboDropTest& t, ComboDropWnd*) {
         // The cast is sound because the object running these acts is a ComboChoiceTest; the act's
         // signature only names the base.
         SetForegroundWindow(static_cast<ComboChoiceTest&>(t).OtherWindow());
       }, {}, 0},
      {"a press outside it", [](ComboDropTest& t, ComboDropWnd* d) {
         static_cast<ComboChoiceTest&>(t).PressOutside(d);
       }, {}, 0},
      {"closed by the program", [](ComboDropTest&, ComboDropWnd* d) { d->Close(); }, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.lines.clear();
    Combo* combo = OpenForm({300, 200}, 4);
    ASSERT_NE(combo, nullptr);
    ComboDropWnd* drop = ClickCombo(combo);
    ASSERT_NE(drop, nullptr);
    // The pop-up opens with the highlight on the combo's selection, 0, so every key sequence above
    // counts from item 0.
    EXPECT_EQ(drop->GetHighlight(), 0) << "opens on the selected item";
    c.act(*this, drop);
    Settle();
    EXPECT_EQ(OpenDrop(), nullptr) << "the drop-down is closed";
    // Each dismissal path, including WM_DESTROY from a plain Close, must clear the combo's open
    // mark; otherwise the reopen check below would fail.
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(log_.lines, c.root_sees);
    EXPECT_EQ(combo->GetCurSel(), c.selection);
    EXPECT_EQ(combo->Label::GetText(), L"item " + std::to_wstring(c.selection)) << "the face shows the selection";
    // The highlight borrows the items' selected look while the pop-up is open, so after any
    // ending, only the actual selection may still look selected.
    for (size_t i = 0; i < combo->GetCount(); ++i) {
      EXPECT_EQ(combo->GetItemAt(i)->IsSelected(), static_cast<int>(i) == c.selection)
          << "item " << i << " looks selected only when it is the selection";
    }
    // The combo opens again after any of these.
    ComboDropWnd* again = ClickCombo(combo);
    // Reopening proves that no path leaves the combo marked open; closing the form then also
    // closes this second drop-down.
    EXPECT_NE(again, nullptr);
    form_->Close();
    Settle();
    // Only the focus case makes this window; it is closed here so the next case's FindWindow
    // lookups see just one form.
    if (HWND other = kit::FindWindow(std::wstring_view(L"ComboForm"), std::wstring_view(L"other"))) {
      WindowImplBase::FromHandle(other)->Close();
      Settle();
    }
  }
}

TEST_F(ComboDropTest, KeysKeepTheHighlightedItemInView) {
  // Ten rows of 30 in a 180 high view: six rows show, and the scroll runs from 0 to 120.
  Combo* combo = OpenForm({300, 200}, 10);
  ASSERT_NE(combo, nullptr);
  ComboDropWnd* drop = ClickCombo(combo);
  ASSERT_NE(drop, nullptr);
  ScrollableBox* list = drop->GetList();
  for (int i = 0; i < 8; ++i) drop->InjectKeyDown(VK_DOWN);
  // Rows move only when the window arranges, so the view is arranged before their positions are
  // compared.
  drop->ArrangeNow();
  EXPECT_EQ(drop->GetHighlight(), 8);
  // After eight Downs, item 8 spans 240-270; 270 lies past 0+180, so the scroll becomes 270-180 =
  // 90. Eight Ups bring item 0 to top 0, which is below 90, so the scroll returns to 0.
  EXPECT_EQ(list->GetScrollPosY(), 90) << "item 8 (240-270) at the bottom of a 180 high view";
  EXPECT_TRUE(combo->GetItemAt(8)->IsSelected()) << "the highlighted item wears the selected look";
  EXPECT_FALSE(combo->GetItemAt(0)->IsSelected());
  UiRect row = Row(drop, 8)->GetPos();
  EXPECT_GE(row.top, list->GetPos().top);
  EXPECT_LE(row.bottom, list->GetPos().bottom);
  for (int i = 0; i < 8; ++i) drop->InjectKeyDown(VK_UP);
  drop->ArrangeNow();
  EXPECT_EQ(list->GetScrollPosY(), 0);
  drop->InjectKeyDown(VK_ESCAPE);
  Settle();
}

TEST_F(ComboDropTest, SelectItemFromCodeIsSilentUnlessAskedAndRefusesIndicesOutside) {
  Combo* combo = OpenForm({300, 200}, 3);
  ASSERT_NE(combo, nullptr);
  struct Case {
    int index;
    bool fire;
    bool accepted;
    int selection_after;
    std::vector<std::string> root_sees;
  };
  // The cases run in order against one combo. Index 3 of three and -2 are refused and leave 2
  // selected. -1 is accepted and clears the selection, which is why the face's text ends empty.
  const Case cases[] = {
      {1, false, true, 1, {}},
      {2, true, true, 2, {"combo select(2,1)"}},
      {2, true, true, 2, {}},  // already selected: nothing changes, nothing raised
      {3, true, false, 2, {}},
      {-2, false, false, 2, {}},
      {-1, false, true, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SelectItem(" << c.index << ", " << c.fire << ")");
    log_.lines.clear();
    EXPECT_EQ(combo->SelectItem(c.index, c.fire), c.accepted);
    EXPECT_EQ(combo->GetCurSel(), c.selection_after);
    EXPECT_EQ(log_.lines, c.root_sees);
  }
  EXPECT_EQ(combo->GetText(), L"");
}

TEST_F(ComboDropTest, ADisabledOrEmptyComboOpensNothing) {
  Combo* combo = OpenForm({300, 200}, 3);
  ASSERT_NE(combo, nullptr);
  // A disabled combo ignores the click. An empty one reaches Open, which returns null when the
  // combo has no items and tells the combo it closed.
  combo->SetEnabled(false);
  EXPECT_EQ(ClickCombo(combo), nullptr);
  combo->SetEnabled(true);
  combo->RemoveAll();
  EXPECT_EQ(ClickCombo(combo), nullptr);
  EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(ComboDropTest, TheComboGoingAwayWhileOpenLeavesADropDownThatChoosesNothing) {
  Combo* combo = OpenForm({300, 200}, 3);
  ASSERT_NE(combo, nullptr);
  ComboDropWnd* drop = ClickCombo(combo);
  ASSERT_NE(drop, nullptr);
  // Taken before the combo goes, while Row can still read a position; the row keeps its own rect
  // afterwards.
  UiRect row = Row(drop, 1)->GetPos();
  form_->GetRoot()->Remove(combo);  // the combo and its items are deleted
  Settle();
  // Painting, clicking and Return all go through the rows and the drop-down, whose weak flags now
  // report the combo gone; none may read the freed items or raise an event.
  drop->PaintToImage();  // must not touch the items
  Click(drop, row);
  drop->InjectKeyDown(VK_RETURN);
  Settle();
  EXPECT_THAT(log_.lines, IsEmpty());
  // Whether Return already closed the pop-up is not asserted, so Escape closes one that is still
  // open before the final check.
  if (ComboDropWnd* still = OpenDrop()) {
    still->InjectKeyDown(VK_ESCAPE);
    Settle();
  }
  EXPECT_EQ(OpenDrop(), nullptr);
}

// The face, painted for real: the selection's text at the left inside the padding, vertically centred, cut before
// the arrow; the arrow at the right; the fill of the pointer's state.
class ComboFaceTest : public ComboDropTest {
 protected:
  struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;  // extent of pixels unlike the background, -1 when none
  };
  // Where `image` differs from `background` inside `rect` (window pixels).
  static Ink InkIn(const kit::Image& image, const UiRect& rect, Color background) {
    Ink ink;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        if (image.ColorAt(x, y).argb == background.argb) continue;
        if (ink.left < 0 || x < ink.left) ink.left = x;
        if (x + 1 > ink.right) ink.right = x + 1;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y + 1;
      }
    }
    return ink;
  }
};

TEST_F(ComboFaceTest, TextAtTheLeftInsideThePaddingArrowAtTheRight) {
  const Color fill{0xffffffffu};
  struct Case {
    const char* what;
    const char* attributes;
    std::wstring text;
    int text_left_at_least;  // combo-relative
    bool cut;                // ends in an ellipsis
  };
  const Case cases[] = {
      {"no padding", R"(normalcolor="#ffffffff")", L"QQ", 0, false},
      {"padding 12 at the left", R"(normalcolor="#ffffffff" padding="12,0,4,0")", L"QQ", 12, false},
      {"a text far too long for the face", R"(normalcolor="#ffffffff" padding="6,0,6,0")",
       L"一个非常非常非常非常非常长的联系方式名称", 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string skin = std::string(R"(<Window size="400,300" shadowattached="false"><VBox name="root">)") +
                       R"(<Combo name="combo" width="150" height="30" margin="20,40,0,0" )" + c.attributes +
                       "/></VBox></Window>";
    Combo* combo = OpenForm({300, 200}, 1, skin);
    ASSERT_NE(combo, nullptr);
    combo->GetItemAt(0)->SetText(c.text);
    combo->SelectItem(0);
    kit::Image image = form_->PaintToImage(false);
    UiRect face = combo->GetPos();
    UiRect arrow = combo->GetArrowRect();
    UiRect text_box = combo->GetTextRect();
    ASSERT_LT(text_box.right, arrow.right);
    // The text is looked for from the face's left edge up to the arrow, so ink from the arrow
    // cannot count as text.
    Ink text = InkIn(image, {face.left, face.top, arrow.left, face.bottom}, fill);
    Ink mark = InkIn(image, arrow, fill);
    ASSERT_GE(text.left, 0) << "no text painted";
    EXPECT_GE(text.left - face.left, c.text_left_at_least);
    EXPECT_LE(text.left - face.left, c.text_left_at_least + 4) << "the text starts at the left";
    EXPECT_LE(text.right, text_box.right) << "the text stops before the arrow";
    // Sums of both edges: a glyph tail may shift the ink a little, a top-aligned line would be 8 px off.
    EXPECT_LE(std::abs((text.top + text.bottom) - (face.top + face.bottom)), 6) << "vertically centred";
    if (c.cut) {
      // An ellipsis is a row of dots: its ink is a few pixels high, where a cut ideograph would be a full line.
      Ink tail = InkIn(image, {text.right - 6, face.top, text.right, face.bottom}, fill);
      EXPECT_LE(tail.bottom - tail.top, 4) << "the text ends in an ellipsis";
    }
    ASSERT_GE(mark.left, 0) << "no arrow painted";
    EXPECT_LE(std::abs((mark.left + mark.right) - (arrow.left + arrow.right)), 2) << "the arrow is centred in its box";
    EXPECT_LE(std::abs((mark.top + mark.bottom) - (face.top + face.bottom)), 3);
    // Under half of the 30 px face, which is less than 15 px high.
    EXPECT_LT(mark.bottom - mark.top, face.Height() / 2) << "a small mark, not the text";
    form_->Close();
    Settle();
  }
}

TEST_F(ComboFaceTest, FillFollowsThePointerAsAButtonsDoes) {
  std::string skin = std::string(R"(<Window size="400,300" shadowattached="false"><VBox name="root">)") +
                     R"(<Combo name="combo" width="150" height="30" margin="20,40,0,0" normalcolor="#ffffffff" )" +
                     R"(hotcolor="#ffe5f0ff" disabledcolor="#ffeeeeee"/><Control/></VBox></Window>)";
  Combo* combo = OpenForm({300, 200}, 2, skin);
  ASSERT_NE(combo, nullptr);
  UiRect face = combo->GetPos();
  CPoint corner{face.left + 2, face.top + 2};
  struct Case {
    const char* what;
    std::function<void()> act;
    std::uint32_t fill;
  };
  // The cases build on one another in order: the pointer arrives, then leaves to (300,250) well
  // off the face, then the combo is disabled. The corner pixel at (2,2) inside the face shows the
  // fill.
  const Case cases[] = {
      {"resting", [] {}, 0xffffffffu},
      {"pointed at", [&] { form_->InjectMouseMove({face.left + 10, face.top + 10}); }, 0xffe5f0ffu},
      {"pointer gone", [&] { form_->InjectMouseMove({300, 250}); }, 0xffffffffu},
      {"disabled", [&] { combo->SetEnabled(false); }, 0xffeeeeeeu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    kit::Image image = form_->PaintToImage(false);
    EXPECT_EQ(image.ColorAt(corner.x, corner.y).argb, c.fill);
  }
}

TEST_F(ComboDropTest, AnItemHasOneOwner) {
  Combo* combo = OpenForm({300, 200}, 0);
  ASSERT_NE(combo, nullptr);
  auto* item = new ListContainerElement();
  item->SetText(L"once");
  // The second Add of the same pointer must be refused rather than listing the item twice;
  // GetCount stays 1.
  EXPECT_TRUE(combo->Add(item));
  EXPECT_FALSE(combo->Add(item)) << "a second owner of the same item";
  EXPECT_EQ(combo->GetCount(), 1u);
  // Nor may a box of the window take what the combo owns.
  auto* box = dynamic_cast<Box*>(combo->GetParent());
  ASSERT_NE(box, nullptr);
  // The item must stay the combo's after a box refuses it, so GetItemAt(0) is still that pointer.
  EXPECT_FALSE(box->Add(item)) << "a box took an item the combo owns";
  EXPECT_EQ(combo->GetItemAt(0), item);
}

// Drop boxes that come out empty (a first item estimated 0 high, a size given with no height) still open under
// the combo, at least one pixel high, never at the screen's origin.
TEST_F(ComboDropTest, AnEmptyDropBoxStillOpensUnderTheCombo) {
  struct Case {
    const char* why;
    std::vector<const wchar_t*> texts;
    const wchar_t* drop_box_size;  // null: the combo's own estimate
    bool every_item_shows;         // a row of the text items' height for every item, as with no blank one
  };
  // Only the blank-first-item case expects every row at the text height; the others expect only a
  // non-empty box under the face at (320,270).
  const Case cases[] = {
      {"a blank first item", {L"", L"b", L"c"}, nullptr, true},
      {"every item blank", {L"", L""}, nullptr, false},
      {"a size with no height", {L"a", L"b"}, L"150,0", false},
      {"a size with no width or height", {L"a", L"b"}, L"0,0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Combo* combo = OpenForm({300, 200}, 0);
    ASSERT_NE(combo, nullptr);
    // Set before any item is added, so the estimate and the given size both apply to the items
    // that follow.
    if (c.drop_box_size) combo->SetAttribute(L"dropboxsize", c.drop_box_size);
    for (const wchar_t* text : c.texts) {
      auto* item = new ListContainerElement();
      item->SetText(text);
      combo->Add(item);
    }
    ComboDropWnd* drop = ClickCombo(combo);
    ASSERT_NE(drop, nullptr);
    UiRect r = drop->GetWindowRect(true);
    EXPECT_EQ(r.left, 320) << "placed under the combo";
    EXPECT_EQ(r.top, 270) << "placed under the combo";
    EXPECT_GT(r.Height(), 0);
    EXPECT_GT(r.Width(), 0);
    if (c.every_item_shows) {
      // Item 1 has text in the blank-first case, so its height is the row height that the blank
      // item must also get: three items give three times that row.
      const int row = combo->GetItemHeight(1, r.Width());
      ASSERT_GT(row, 0);
      EXPECT_EQ(r.Height(), row * static_cast<int>(c.texts.size()));
    }
    form_->Close();
    Settle();
  }
}

}  // namespace
}  // namespace ui
