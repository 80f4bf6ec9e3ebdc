// Editable text as the program's windows rely on it: events per edit, lengths in UTF-16 units, line counts,
// selection by keys and pointer, the clipboard, limits, and what an input method is told and may do.

#include "kit/ui/rich_edit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/nbase/clock.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/modifier_keys.h"
#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Virtual-key codes injected directly by some tests; they match the return, back, left and delete
// entries of EditScript's key table further down.
constexpr UINT kReturn = 0x0D;
constexpr UINT kBack = 0x08;
constexpr UINT kLeft = 0x25;
constexpr UINT kDelete = 0x2E;

// Each test loads its own skin into window_. Handlers attached in Load append short event names to
// log_, so a test checks the order and count of events by comparing log_. Clear log_ before the
// step under test so focus and setup events are not counted.
class RichEditTest : public KitUiTest {
 protected:
  // Each call loads a new skin into the same window, so a pointer returned by an earlier call
  // refers to an edit that has been replaced. The late-paste test relies on this. The attributes
  // string is spliced inside the RichEdit tag after a trailing space. The "elsewhere" control is a
  // place to move focus away from the edit.
  RichEdit* Load(const std::string& attributes) {
    window_.LoadSkin(R"(<Window size="300,200" shadowattached="false"><VBox><RichEdit name="edit" height="60" )" +
                     attributes + R"(/><Control name="elsewhere"/></VBox></Window>)");
    auto* edit = static_cast<RichEdit*>(window_.FindControl(L"edit"));
    // Each of the four events is logged under a short name. The handlers return true.
    for (EventType type : {kEventTextChange, kEventReturn, kEventSetFocus, kEventKillFocus}) {
      edit->Attach(type, [this, type](const EventArgs&) {
        log_.push_back(type == kEventTextChange ? "change" : type == kEventReturn ? "return"
                       : type == kEventSetFocus ? "setfocus" : "killfocus");
        return true;
      });
    }
    // The limit event's wParam is logged with the name. For example, pasting "wxyz" into "abc"
    // under limittext 5 fits two characters and logs "limit:2".
    edit->Attach(kEventTextLimit, [this](const EventArgs& e) {
      log_.push_back("limit:" + std::to_string(e.wParam));
      return true;
    });
    return edit;
  }
  // Each character is injected separately, so each one is its own edit and raises its own change.
  // Typing "ab" logs two changes.
  void Type(const std::wstring& text) {
    for (wchar_t c : text) window_.InjectChar(c);
  }
  // Presses and releases 5 px inside the edit's top-left corner, which is inside the first
  // character cell of a one-line text.
  void ClickInto(RichEdit* edit) {
    CPoint p{edit->GetPos().left + 5, edit->GetPos().top + 5};
    window_.InjectLeftButtonDown(p);
    window_.InjectLeftButtonUp(p);
  }

  // Clipboard::Install and Control::SetAnimationMode change state that outlives a single test.
  // Resetting both here keeps an installed LateClipboard or a forced animation mode from reaching
  // the next test.
  void TearDown() override {
    Clipboard::Install(nullptr);
    Control::SetAnimationMode(AnimationMode::kAuto);
    KitUiTest::TearDown();
  }

  Window window_;
  std::vector<std::string> log_;
};

// The second click lands on an already focused edit and raises no second setfocus. Trace of the
// last step: text "ab澄川" has its caret at the end (4). Left moves it to 3 with no change. Back
// removes 澄 at 2. Delete removes 川 now under the caret. That makes two changes and leaves "ab".
TEST_F(RichEditTest, EveryEditAndEverySetTextRaisesOneChange) {
  RichEdit* edit = Load("");
  ClickInto(edit);
  ClickInto(edit);
  EXPECT_THAT(log_, ElementsAre("setfocus")) << "focused once";
  log_.clear();
  Type(L"ab");
  EXPECT_THAT(log_, ElementsAre("change", "change"));
  log_.clear();
  edit->SetText(L"ab");
  EXPECT_THAT(log_, ElementsAre("change")) << "an unchanged text still reports a change";
  log_.clear();
  edit->SetPreedit(L"cheng");
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(edit->GetText(), L"ab");
  edit->CommitText(L"澄川");
  EXPECT_THAT(log_, ElementsAre("change"));
  EXPECT_EQ(edit->GetText(), L"ab澄川");
  EXPECT_EQ(edit->GetPreedit(), L"");
  log_.clear();
  window_.InjectKeyDown(kLeft);
  window_.InjectKeyDown(kBack);
  window_.InjectKeyDown(kDelete);
  EXPECT_THAT(log_, ElementsAre("change", "change"));
  EXPECT_EQ(edit->GetText(), L"ab");
}

// Without wantreturn, Return raises the return event and inserts nothing, whether or not the edit
// is multi-line. With wantreturn it inserts "\r\n" and raises a change instead. A read-only edit
// with wantreturn raises neither.
TEST_F(RichEditTest, ReturnDependsOnTheKindOfEdit) {
  struct Case {
    const char* attributes;
    std::vector<std::string> events;
    std::wstring text;
  } const cases[] = {
      {"", {"return"}, L"a"},
      {R"(multiline="true")", {"return"}, L"a"},
      {R"(multiline="true" wantreturn="true")", {"change"}, L"a\r\n"},
      {R"(multiline="true" wantreturn="true" readonly="true" text="a")", {}, L"a"},
  };
  for (const auto& c : cases) {
    RichEdit* edit = Load(c.attributes);
    // The read-only case gets its "a" from the text attribute instead.
    if (!edit->IsReadOnly()) edit->SetText(L"a");
    edit->SetFocus();
    log_.clear();
    window_.InjectKeyDown(kReturn);
    EXPECT_EQ(log_, c.events) << c.attributes;
    EXPECT_EQ(edit->GetText(), c.text) << c.attributes;
  }
}

// Lengths count UTF-16 units, so an emoji outside the BMP counts 2 and "a😀" is 3. Any of "\n",
// "\r" or "\r\n" reads back as "\r\n", and each break counts 2 units. For example, "a\rb\r\nc"
// becomes "a\r\nb\r\nc", length 7.
TEST_F(RichEditTest, TextLengthsAndLineBreaks) {
  RichEdit* edit = Load(R"(multiline="true")");
  const std::tuple<std::wstring, std::wstring, int> cases[] = {
      {L"", L"", 0},
      {L"abc", L"abc", 3},
      {L"澄川", L"澄川", 2},
      {L"a\U0001F600", L"a\U0001F600", 3},
      {L"a\nb", L"a\r\nb", 4},
      {L"a\rb\r\nc", L"a\r\nb\r\nc", 7},
  };
  for (const auto& [given, read, length] : cases) {
    edit->SetText(given);
    EXPECT_EQ(edit->GetText(), read);
    EXPECT_EQ(edit->GetTextLength(), length);
  }
  // A single-line edit turns the whole "\r\n" pair into one space, not two.
  RichEdit* single = Load("");
  single->SetText(L"a\r\nb");
  EXPECT_EQ(single->GetText(), L"a b") << "a single-line edit holds no line breaks";
}

// A read-only edit ignores typing, commits and Return as text, but Return still raises its event.
// Text set by code is taken anyway and hides the prompt.
TEST_F(RichEditTest, PromptOnlyWhileEmptyAndReadOnlyIgnoresTheUser) {
  RichEdit* edit = Load(R"(prompttext="请输入" readonly="true")");
  EXPECT_TRUE(edit->IsPromptShown());
  edit->SetFocus();
  Type(L"x");
  edit->CommitText(L"澄");
  window_.InjectKeyDown(kReturn);
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_THAT(log_, ElementsAre("setfocus", "return"));
  edit->SetText(L"set by code");
  EXPECT_EQ(edit->GetText(), L"set by code");
  EXPECT_FALSE(edit->IsPromptShown());
  edit->SetReadOnly(false);  // composing needs an edit that takes typing
  edit->SetPreedit(L"x");
  // The text is empty again here, yet the pending pre-edit string keeps the prompt hidden.
  edit->SetText(L"");
  EXPECT_FALSE(edit->IsPromptShown()) << "pre-edit text hides the prompt";
}

// Trace of the cases: 23 characters take 276 px and fit in 280. The 24th wraps to a second line.
// 47 characters make 23 + 23 + 1, so three lines. An empty text still counts as one line.
TEST_F(RichEditTest, LineCountFollowsTheWidth) {
  // 12 px font: a CJK character is 12 wide; the edit is 300 wide less a 10 + 10 inset = 280 → 23 per line.
  RichEdit* edit = Load(R"(multiline="true" padding="10,0,10,0")");
  const std::pair<std::wstring, int> cases[] = {
      {L"", 1}, {std::wstring(23, L'澄'), 1}, {std::wstring(24, L'澄'), 2}, {L"a\nb\nc", 3}, {std::wstring(47, L'澄'), 3}};
  for (const auto& [text, lines] : cases) {
    edit->SetText(text);
    // The line count is read after an arrange so that wrapping reflects the current width.
    window_.ArrangeNow();
    EXPECT_EQ(edit->GetLineCount(), lines) << text.size();
  }
}

// A disabled edit neither takes focus from a click nor accepts the injected character, and it
// raises no events at all.
TEST_F(RichEditTest, DisabledEditTakesNoFocusNorText) {
  RichEdit* edit = Load(R"(enabled="false")");
  ClickInto(edit);
  Type(L"a");
  EXPECT_EQ(window_.GetFocusedControl(), nullptr);
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_THAT(log_, IsEmpty());
}


// A small script language for editing sessions: "type:ab", "key:left", "shift+left", "ctrl+a", "press:3" (left
// button down over the caret position before character 3 of an ASCII text), "drag:5", "release",
// "shift+press:1", "dblclick:2", "commit:澄川", "sel:1,3", "preedit:ab", "click:4,37" (press and release at that
// point of the edit), "wheel:-2" (notches over the edit; positive turns the wheel away from the user).
class EditScript {
 public:
  // Holds a reference to the window and a raw pointer to the edit. It is created per case and used
  // at once, so neither outlives the Load that produced the edit.
  EditScript(Window& window, RichEdit* edit) : window_(window), edit_(edit) {}

  // Steps run in order. A failing step records a gtest failure, and the remaining steps still run.
  void Run(const std::vector<std::wstring>& steps) {
    for (const std::wstring& step : steps) RunStep(step);
  }

 private:
  // The fixed measurer makes an ASCII character 6 px wide at the 12 px default font; the edit has no inset.
  CPoint At(int index) const {
    // Character boundaries sit every 6 px from the edit's left. For example, index 3 maps to left
    // + 18, the boundary between the third and fourth characters, at the edit's vertical middle.
    UiRect pos = edit_->GetPos();
    return {pos.left + 6 * index, pos.top + pos.Height() / 2};
  }
  static int Number(const std::wstring& text) { return std::stoi(text); }

  void RunStep(const std::wstring& step) {
    // The step splits at its first colon. With no colon, substr(0, npos) keeps the whole step as
    // the verb and the argument is empty.
    const size_t colon = step.find(L':');
    const std::wstring verb = step.substr(0, colon);
    const std::wstring arg = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
    std::uint32_t modifiers = kModifierNone;
    std::wstring name = verb;
    // Only one modifier prefix is recognised. Its length (6 for "shift+", 5 for "ctrl+") is cut
    // off to leave the step's name.
    if (name.starts_with(L"shift+")) {
      modifiers = kModifierShift;
      name = name.substr(6);
    } else if (name.starts_with(L"ctrl+")) {
      modifiers = kModifierControl;
      name = name.substr(5);
    }
    // The modifier stays held for the whole step, so mouse steps such as "shift+press:1" also see
    // it.
    ScopedModifierKeys held(modifiers);
    static const std::map<std::wstring, UINT> keys = {
        {L"left", 0x25}, {L"right", 0x27}, {L"home", 0x24}, {L"end", 0x23}, {L"back", 0x08},
        {L"delete", 0x2E}, {L"return", 0x0D}, {L"a", 0x41}, {L"c", 0x43}, {L"v", 0x56}, {L"x", 0x58},
        {L"up", 0x26}, {L"down", 0x28}, {L"pageup", 0x21}, {L"pagedown", 0x22}};
    // "key:left" names the key in the argument. A bare "left" names it in the verb, which lets it
    // carry a prefix as in "shift+left". keys.at throws on a name missing from the table.
    if (name == L"key") {
      window_.InjectKeyDown(keys.at(arg));
    } else if (keys.count(name)) {
      window_.InjectKeyDown(keys.at(name));
    } else if (name == L"type") {
      for (wchar_t c : arg) window_.InjectChar(c);
    } else if (name == L"press") {
      window_.InjectLeftButtonDown(At(Number(arg)));
    } else if (name == L"drag") {
      window_.InjectMouseMove(At(Number(arg)));
    } else if (name == L"release") {
      // The release goes to wherever the pointer last was, so a drag ends at its last "drag"
      // position. A plain press ends where it was pressed.
      window_.InjectLeftButtonUp(window_.GetLastMousePos());
    } else if (name == L"dblclick") {
      // The button goes down and up before the double-click message, in the order the platform
      // delivers a second click.
      window_.InjectLeftButtonDown(At(Number(arg)));
      window_.InjectLeftButtonUp(At(Number(arg)));
      window_.InjectLeftDoubleClick(At(Number(arg)));
    } else if (name == L"commit") {
      edit_->CommitText(arg);
    } else if (name == L"preedit") {
      edit_->SetPreedit(arg);
    } else if (name == L"sel") {
      // The first number becomes the anchor and the second the caret. "sel:3,1" leaves the caret
      // at 1. In the long-line test, "sel:0,-1" followed by typing "abc" ends with the caret at 3,
      // so that selection covers the whole line.
      const size_t comma = arg.find(L',');
      edit_->SetSel(Number(arg.substr(0, comma)), Number(arg.substr(comma + 1)));
    } else if (name == L"click") {
      const size_t comma = arg.find(L',');
      const UiRect pos = edit_->GetPos();
      // Offsets are taken from the edit's top-left corner. For example, "click:1,7" lands 1 px in
      // and 7 px down, inside the first 15 px visible line.
      const CPoint p{pos.left + Number(arg.substr(0, comma)), pos.top + Number(arg.substr(comma + 1))};
      window_.InjectLeftButtonDown(p);
      window_.InjectLeftButtonUp(p);
    } else if (name == L"wheel") {
      const UiRect pos = edit_->GetPos();
      // Each notch is 120 wheel units, aimed at the centre of the edit. For example, "wheel:-2"
      // sends -240.
      window_.InjectMouseWheel({pos.left + pos.Width() / 2, pos.top + pos.Height() / 2}, 120 * Number(arg));
    } else {
      // FAIL returns from RunStep only, so Run goes on with the next step.
      FAIL() << "unknown step";
    }
  }

  Window& window_;
  RichEdit* edit_;
};

TEST_F(RichEditTest, EditingSessions) {
  struct Case {
    const char* what;
    const char* attributes;
    std::wstring text;
    std::optional<std::wstring> clipboard_before;
    std::vector<std::wstring> script;
    std::wstring result;
    std::pair<int, int> sel;
    int changes;
    std::optional<std::wstring> clipboard_after;
  } const cases[] = {
      {"a press puts the caret under the pointer", "", L"abcd", {}, {L"press:2", L"release", L"type:X"},
       L"abXcd", {3, 3}, 1, {}},
      {"a drag selects, no edit", "", L"abcdef", {}, {L"press:1", L"drag:4", L"release"}, L"abcdef", {1, 4}, 0, {}},
      {"a drag to the left selects too", "", L"abcdef", {}, {L"press:4", L"drag:1", L"release"}, L"abcdef", {1, 4}, 0,
       {}},
      {"moves after the release select nothing more", "", L"abcdef", {},
       {L"press:1", L"drag:3", L"release", L"drag:5"}, L"abcdef", {1, 3}, 0, {}},
      {"typing replaces the dragged selection", "", L"abcdef", {}, {L"press:1", L"drag:4", L"release", L"type:Z"},
       L"aZef", {2, 2}, 1, {}},
      {"shift+click extends from the caret", "", L"abcdef", {}, {L"press:1", L"release", L"shift+press:5", L"release"},
       L"abcdef", {1, 5}, 0, {}},
      {"a plain click after a selection collapses it", "", L"abcdef", {},
       {L"sel:1,4", L"press:5", L"release"}, L"abcdef", {5, 5}, 0, {}},
      {"a double click selects the word", "", L"foo bar.baz", {}, {L"dblclick:5"}, L"foo bar.baz", {4, 7}, 0, {}},
      {"shift+left twice from the end", "", L"abcd", {}, {L"shift+left", L"shift+left"}, L"abcd", {2, 4}, 0, {}},
      {"shift+left then shift+right shrinks back", "", L"abcd", {}, {L"shift+left", L"shift+left", L"shift+right"},
       L"abcd", {3, 4}, 0, {}},
      {"shift+home selects to the start; typing replaces", "", L"abcd", {}, {L"key:left", L"shift+home", L"type:X"},
       L"Xd", {1, 1}, 1, {}},
      {"shift+end from home", "", L"abcd", {}, {L"home", L"right", L"shift+end"}, L"abcd", {1, 4}, 0, {}},
      {"left over a selection lands on its start", "", L"abcd", {}, {L"sel:1,3", L"key:left"}, L"abcd", {1, 1}, 0, {}},
      {"right over a selection lands on its end", "", L"abcd", {}, {L"sel:3,1", L"key:right"}, L"abcd", {3, 3}, 0, {}},
      {"backspace deletes the selection only", "", L"abcd", {}, {L"sel:1,3", L"key:back"}, L"ad", {1, 1}, 1, {}},
      {"delete deletes the selection only", "", L"abcd", {}, {L"sel:1,3", L"key:delete"}, L"ad", {1, 1}, 1, {}},
      {"backspace at the start changes nothing", "", L"abcd", {}, {L"key:home", L"key:back"}, L"abcd", {0, 0}, 0, {}},
      {"home and end keep to the line", R"(multiline="true")", L"ab\ncd", {}, {L"sel:4,4", L"shift+home"},
       L"ab\r\ncd", {3, 4}, 0, {}},
      {"ctrl+a selects everything; typing replaces it", "", L"abcd", {}, {L"ctrl+a", L"type:Z"}, L"Z", {1, 1}, 1, {}},
      {"ctrl+c copies the selection, ctrl+v pastes it", "", L"abcd", {}, {L"sel:1,3", L"ctrl+c", L"key:end", L"ctrl+v"},
       L"abcdbc", {6, 6}, 1, L"bc"},
      {"ctrl+c without a selection keeps the clipboard", "", L"abcd", L"kept", {L"ctrl+c"}, L"abcd", {4, 4}, 0,
       L"kept"},
      {"ctrl+x cuts", "", L"abcd", {}, {L"sel:1,3", L"ctrl+x"}, L"ad", {1, 1}, 1, L"bc"},
      {"pasting replaces the selection", "", L"abcd", L"XY", {L"sel:1,3", L"ctrl+v"}, L"aXYd", {3, 3}, 1, {}},
      {"an empty clipboard pastes nothing", "", L"abcd", {}, {L"ctrl+v"}, L"abcd", {4, 4}, 0, {}},
      {"read-only copies", R"(readonly="true")", L"abcd", {}, {L"ctrl+a", L"ctrl+c"}, L"abcd", {0, 4}, 0, L"abcd"},
      {"read-only never cuts", R"(readonly="true")", L"abcd", L"old", {L"ctrl+a", L"ctrl+x"}, L"abcd", {0, 4}, 0,
       L"old"},
      {"read-only never pastes", R"(readonly="true")", L"abcd", L"XY", {L"ctrl+v"}, L"abcd", {4, 4}, 0, {}},
      {"single-line paste drops line breaks", "", L"", L"a\r\nb\nc\rd", {L"ctrl+v"}, L"abcd", {4, 4}, 1, {}},
      {"multi-line paste keeps them", R"(multiline="true")", L"", L"a\r\nb\nc", {L"ctrl+v"}, L"a\r\nb\r\nc", {5, 5}, 1,
       {}},
      {"paste is cut to the limit", R"(limittext="5")", L"abc", L"wxyz", {L"ctrl+v"}, L"abcwx", {5, 5}, 1, {}},
      {"typing at the limit does nothing", R"(limittext="3")", L"abc", {}, {L"type:d"}, L"abc", {3, 3}, 0, {}},
      {"the selection makes room under the limit", R"(limittext="5")", L"abcde", L"WXYZ", {L"sel:1,4", L"ctrl+v"},
       L"aWXYe", {4, 4}, 1, {}},
      {"a commit is cut to the limit in UTF-16 units", R"(limittext="4")", L"ab", {},
       {L"commit:\U0001F600c", L"commit:d"}, L"ab\U0001F600", {3, 3}, 1, {}},
      {"a pair of units is never split at the limit", R"(limittext="3")", L"ab", {}, {L"commit:\U0001F600"}, L"ab",
       {2, 2}, 0, {}},
      {"a commit replaces the selection", "", L"abcd", {}, {L"sel:0,2", L"commit:澄川"}, L"澄川cd", {2, 2}, 1, {}},
      {"return in a limited multi-line edit", R"(multiline="true" wantreturn="true" limittext="2")", L"ab", {},
       {L"key:return"}, L"ab", {2, 2}, 0, {}},
      {"a typed line break counts two units, as the length does", R"(multiline="true" wantreturn="true" limittext="5")",
       L"ab", {}, {L"key:return", L"type:c", L"type:d"}, L"ab\r\nc", {4, 4}, 2, {}},
      {"a line break is refused where only one unit is left", R"(multiline="true" wantreturn="true" limittext="3")",
       L"ab", {}, {L"key:return"}, L"ab", {2, 2}, 0, {}},
      {"a pasted line break counts two units", R"(multiline="true" limittext="5")", L"", L"a\nbcd", {L"ctrl+v"},
       L"a\r\nbc", {4, 4}, 1, {}},
      {"a single-line edit's line break becomes a space and counts one", R"(limittext="3")", L"", {}, {L"commit:a\nb"},
       L"a b", {3, 3}, 1, {}},
  };
  // Each case starts from a freshly installed clipboard and a freshly loaded edit. The expected
  // selections count characters, with a line break as one. For example, "a\r\nb\r\nc" ends at {5,
  // 5}. Limits count UTF-16 units, with a break as two. With limittext 5 and "ab", Return brings
  // the length to 4, "c" to 5, and "d" is refused, so there are two changes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clipboard::Install(nullptr);
    // The clipboard is seeded only when a case gives text. The cases without it expect a paste to
    // insert nothing.
    if (c.clipboard_before) Clipboard::Current().SetText(*c.clipboard_before);
    RichEdit* edit = Load(c.attributes);
    edit->SetText(c.text);
    edit->SetFocus();
    // SetText and SetFocus above raise events. Clearing here means only the script's own changes
    // are counted.
    log_.clear();
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(edit->GetText(), c.result);
    EXPECT_EQ(edit->GetSel(), c.sel);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "change"), c.changes);
    if (c.clipboard_after) {
      std::optional<std::wstring> held;
      // held is compared straight after the request, so this expects the installed clipboard to
      // call back within the request. LateClipboard below covers the case where it does not.
      Clipboard::Current().RequestText([&](std::optional<std::wstring> text) { held = std::move(text); });
      EXPECT_EQ(held, c.clipboard_after);
    }
  }
}

// What the limit left out is said, after the change of what fitted went in; input that fits says nothing.
TEST_F(RichEditTest, TheLimitSaysWhatItLeftOut) {
  // Every case starts from "abc". A cut-short paste logs its change first and the limit event
  // second. The wParam counts what was left out as characters, not units. Two emoji that do not
  // fit in the 1 unit left give 2, and a refused Return gives 1. Over the selection "a" under
  // limit 4, "bc" leaves room for "WX", so "YZ" gives 2.
  struct Case {
    const char* what;
    const char* attributes;
    std::optional<std::wstring> clipboard;
    std::vector<std::wstring> script;
    std::vector<std::string> events;
  } const cases[] = {
      {"a paste cut short", R"(limittext="5")", L"wxyz", {L"ctrl+v"}, {"change", "limit:2"}},
      {"a paste that fits", R"(limittext="7")", L"wxyz", {L"ctrl+v"}, {"change"}},
      {"typing at the limit", R"(limittext="3")", {}, {L"type:d"}, {"limit:1"}},
      {"a commit of which nothing fits", R"(limittext="4")", {}, {L"commit:\U0001F600\U0001F600"}, {"limit:2"}},
      {"a line break that does not fit", R"(multiline="true" wantreturn="true" limittext="4")", {}, {L"key:return"},
       {"limit:1"}},
      {"a paste over a selection, cut", R"(limittext="4")", L"WXYZ", {L"sel:0,1", L"ctrl+v"}, {"change", "limit:2"}},
      {"no limit", "", L"wxyz", {L"ctrl+v"}, {"change"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clipboard::Install(nullptr);
    if (c.clipboard) Clipboard::Current().SetText(*c.clipboard);
    RichEdit* edit = Load(c.attributes);
    edit->SetText(L"abc");
    edit->SetFocus();
    log_.clear();
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(log_, c.events);
  }
}

// A clipboard that answers when told to, as a desktop clipboard owned by another program does.
class LateClipboard : public Clipboard {
 public:
  void SetText(const std::wstring&) override {}
  // Requests are only queued here, and nothing is answered until Answer is called.
  void RequestText(TextCallback done) override { pending_.push_back(std::move(done)); }
  void Answer(const std::wstring& text) {
    // The queue is moved out before any callback runs. A callback that requests again lands in the
    // new queue rather than in the loop being walked. With nothing queued, Answer does nothing.
    auto pending = std::move(pending_);
    for (auto& done : pending) done(text);
  }

 private:
  // Callbacks waiting for the next Answer, in request order.
  std::vector<TextCallback> pending_;
};

// 0x56 is the "v" entry of EditScript's key table. Each brace block holds Ctrl only for its
// key-down. The three pastes check three things. The first lands where the caret is when the
// answer arrives (1), not where it was. The second arrives after the edit turned read-only and is
// dropped. The third arrives after Load replaced the edit and must not reach the new, empty one.
TEST_F(RichEditTest, ALatePasteLandsAtTheCaretOrNowhere) {
  auto clipboard = std::make_shared<LateClipboard>();
  Clipboard::Install(clipboard);
  RichEdit* edit = Load("");
  edit->SetText(L"abcd");
  edit->SetFocus();
  {
    ScopedModifierKeys ctrl(kModifierControl);
    window_.InjectKeyDown(0x56);
  }
  EXPECT_EQ(edit->GetText(), L"abcd") << "nothing until the clipboard answers";
  edit->SetSel(1, 1);
  clipboard->Answer(L"XY");
  EXPECT_EQ(edit->GetText(), L"aXYbcd") << "where the caret is when the text arrives";
  {
    ScopedModifierKeys ctrl(kModifierControl);
    window_.InjectKeyDown(0x56);
  }
  edit->SetReadOnly(true);
  clipboard->Answer(L"no");
  EXPECT_EQ(edit->GetText(), L"aXYbcd") << "read-only by the time the text arrives";
  edit->SetReadOnly(false);
  {
    ScopedModifierKeys ctrl(kModifierControl);
    window_.InjectKeyDown(0x56);
  }
  Load("");  // the edit is gone before the answer
  clipboard->Answer(L"late");
  EXPECT_EQ(static_cast<RichEdit*>(window_.FindControl(L"edit"))->GetText(), L"");
}

// DeleteSurrounding takes an offset from the caret and a count, both in characters. The range is
// clamped to the text, and the call returns true for an editable edit even when nothing is
// removed. For example, caret 1 with offset -5 and count 3 clamps to [0, 2), removing "a", leaving
// "d"... is not quite right: it clamps to the span before and after the caret that exists, turning
// "abcd" into "d" with the caret at 0. Only a real deletion raises a change.
TEST_F(RichEditTest, InputMethodSurroundingText) {
  RichEdit* edit = Load(R"(multiline="true")");
  struct Case {
    const char* what;
    std::wstring text;
    int caret;
    int offset;
    int count;
    std::wstring result;
    int caret_after;
    int changes;
  } const cases[] = {
      {"one before the caret", L"abcd", 2, -1, 1, L"acd", 1, 1},
      {"two after the caret", L"abcd", 1, 0, 2, L"ad", 1, 1},
      {"characters, not UTF-16 units", L"a\U0001F600b", 2, -1, 1, L"ab", 1, 1},
      {"clamped before the start", L"abcd", 1, -5, 3, L"d", 0, 1},
      {"clamped past the end", L"abcd", 3, 0, 9, L"abc", 3, 1},
      {"nothing to delete", L"abcd", 4, 0, 3, L"abcd", 4, 0},
      {"a negative count deletes nothing", L"abcd", 2, 0, -2, L"abcd", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetText(c.text);
    edit->SetSel(c.caret, c.caret);
    log_.clear();
    EXPECT_TRUE(edit->DeleteSurrounding(c.offset, c.count));
    EXPECT_EQ(edit->GetText(), c.result);
    EXPECT_EQ(edit->GetSel(), std::make_pair(c.caret_after, c.caret_after));
    EXPECT_EQ(static_cast<int>(log_.size()), c.changes);
  }

  // Position 4 counts a, b, the line break and 澄, so the reported cursor sits before the emoji.
  // The reported text keeps the "\n" as given, where GetText would return "\r\n".
  edit->SetText(L"ab\n澄\U0001F600cd");
  edit->SetSel(4, 4);
  TextInputClient::Surrounding around = edit->GetSurroundingText();
  EXPECT_EQ(around.text, L"ab\n澄\U0001F600cd");
  EXPECT_EQ(around.cursor, 4u);
  // 601 characters with the caret just before "|". The reported text is a shorter window around
  // the caret, and the cursor is re-based into that window.
  edit->SetText(std::wstring(300, L'x') + L"|" + std::wstring(300, L'y'));
  edit->SetSel(300, 300);
  around = edit->GetSurroundingText();
  EXPECT_LT(around.text.size(), 601u) << "a long text is cut around the caret";
  ASSERT_LT(around.cursor, around.text.size());
  EXPECT_EQ(around.text[around.cursor], L'|');
  EXPECT_EQ(around.text.substr(around.cursor - 3, 7), L"xxx|yyy");

  // A read-only edit refuses the deletion by returning false, and its text stays as it was.
  RichEdit* read_only = Load(R"(readonly="true" text="abc")");
  read_only->SetSel(1, 1);
  EXPECT_FALSE(read_only->DeleteSurrounding(0, 1));
  EXPECT_EQ(read_only->GetText(), L"abc");
}

// The caret is 1 px wide and 15 px tall. Its x is 10 plus the width before it. "sel:0,3" and
// "sel:3,0" show that it follows the second SetSel value. With the pre-edit at 1, it moves past 6
// px of "a" plus 24 px of "澄川" to 40.
TEST_F(RichEditTest, CaretRectFollowsTheCaretAndThePreedit) {
  // 300 x 60 edit, no inset, one 15 px line centred: top 22; ASCII 6 px, CJK 12 px wide.
  RichEdit* edit = Load(R"(padding="10,0,0,0")");
  struct Case {
    std::vector<std::wstring> script;
    UiRect caret;
  } const cases[] = {
      {{L"sel:0,0"}, {10, 22, 11, 37}},
      {{L"sel:2,2"}, {22, 22, 23, 37}},
      {{L"sel:0,3"}, {28, 22, 29, 37}},
      {{L"sel:3,0"}, {10, 22, 11, 37}},
      {{L"sel:1,1", L"preedit:澄川"}, {40, 22, 41, 37}},
  };
  for (const auto& c : cases) {
    edit->SetText(L"abc");
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(edit->GetCaretRect(), c.caret) << ::testing::PrintToString(c.script);
  }
  edit->SetFocus();
  edit->SetPreedit(L"cheng");
  // Moving focus to the other control drops the uncommitted pre-edit string.
  window_.FindControl(L"elsewhere")->SetFocus();
  EXPECT_EQ(edit->GetPreedit(), L"") << "a pre-edit string does not outlive the focus";
}

// The same edit is reused, and each case resets its text and focus. The numbers trace as follows.
// With 61 px hidden, the caret at 58 is at 348 - 61 = 287. After 5 backspaces, 55 characters take
// 330 px, so the view keeps the end at 299. After 11, 49 characters take 294 px, fit, and the
// scroll drops to 0.
TEST_F(RichEditTest, ALongLineScrollsToKeepTheCaretInView) {
  // 300 px wide, no inset; 60 ASCII characters are 360 px: 61 px must go out of view for the caret at the end.
  RichEdit* edit = Load("");
  const std::wstring long_line(60, L'x');
  struct Case {
    const char* what;
    std::vector<std::wstring> script;
    int caret_index;
    int caret_left;
  } const cases[] = {
      {"the end of a long line shows at the right edge", {}, 60, 299},
      {"home shows the start", {L"key:home"}, 0, 0},
      {"back to the end", {L"key:home", L"key:end"}, 60, 299},
      {"moving left inside the view does not scroll", {L"key:left", L"key:left"}, 58, 287},
      {"a press on a scrolled line finds the hidden part's offset", {L"press:0", L"release"}, 10, 0},
      {"a shortened line fills the edit again", {L"key:back", L"key:back", L"key:back", L"key:back", L"key:back"}, 55,
       299},
      {"a line that fits again is not scrolled", {L"key:back", L"key:back", L"key:back", L"key:back", L"key:back",
                                       L"key:back", L"key:back", L"key:back", L"key:back", L"key:back",
                                       L"key:back"}, 49, 294},
      {"a short line is not scrolled", {L"sel:0,-1", L"type:abc"}, 3, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetText(long_line);
    edit->SetFocus();
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(edit->GetCaretIndex(), c.caret_index);
    EXPECT_EQ(edit->GetCaretRect().left, c.caret_left);
  }
}

// These cases use a real message loop, so blinking runs on wall-clock timers. The 10 s bounds only
// limit how long a failure takes.
TEST_F(RichEditTest, TheCaretBlinksOnlyWhileFocusedAndAnimationsRun) {
  nbase::MessageLoop loop(nbase::LoopContext::kOwn);
  RichEdit* edit = Load("");
  EXPECT_FALSE(edit->IsCaretShown()) << "not focused";
  edit->SetFocus();
  EXPECT_TRUE(edit->IsCaretShown());
  ASSERT_TRUE(loop.RunUntil([&] { return !edit->IsCaretShown(); }, std::chrono::seconds(10))) << "blinks off";
  ASSERT_TRUE(loop.RunUntil([&] { return edit->IsCaretShown(); }, std::chrono::seconds(10))) << "and on again";
  ASSERT_TRUE(loop.RunUntil([&] { return !edit->IsCaretShown(); }, std::chrono::seconds(10)));
  window_.InjectChar(L'a');
  EXPECT_TRUE(edit->IsCaretShown()) << "typing shows the caret at once";
  window_.FindControl(L"elsewhere")->SetFocus();
  EXPECT_FALSE(edit->IsCaretShown());

  Control::SetAnimationMode(AnimationMode::kOff);
  edit->SetFocus();
  // With animations off the caret must stay shown for the full 1.5 s. RunUntil returning false is
  // the expected outcome.
  EXPECT_FALSE(loop.RunUntil([&] { return !edit->IsCaretShown(); }, std::chrono::milliseconds(1500)))
      << "no blinking while animations are off";
  Control::SetAnimationMode(AnimationMode::kAuto);
}

// With the test clock in the default kAuto mode, 2.7 s of advanced time never hides the caret. The
// later test forces AnimationMode::kOn, and there 600 ms of test time turns it off.
TEST_F(RichEditTest, TheCaretStaysOnWithTheTestClock) {
  nbase::ScopedTestClock clock;
  nbase::MessageLoop loop(nbase::LoopContext::kOwn);
  RichEdit* edit = Load("");
  edit->SetFocus();
  for (int i = 0; i < 10; ++i) {
    clock.Advance(std::chrono::milliseconds(270));
    loop.RunUntilIdle();
    ASSERT_TRUE(edit->IsCaretShown()) << i;
  }
}

TEST_F(RichEditTest, MultiLineCaretMovesByDisplayedLine) {
  // 300 px wide, no inset: 50 ASCII (6 px) or 25 CJK (12 px) characters fill a line; lines are 15 px high.
  const std::wstring three_lines = L"abcdefghij\nab\nabcdefghij";  // starts at 0, 11 and 14
  const std::wstring wrapped(60, L'澄');                             // displayed lines start at 0, 25 and 50
  const std::wstring mixed = L"ab澄川cd\n澄川澄川";                   // the second line starts at 7
  std::wstring twenty_lines;
  for (int i = 0; i < 20; ++i) twenty_lines += i ? L"\nx" : L"x";  // line n starts at 2n; 4 lines show
  struct Case {
    const char* what;
    std::wstring text;
    std::vector<std::wstring> script;
    std::pair<int, int> sel;
    int caret;
  } const cases[] = {
      {"up lands on a shorter line's end", three_lines, {L"sel:20,20", L"key:up"}, {13, 13}, 13},
      {"the x survives a shorter line", three_lines, {L"sel:20,20", L"key:up", L"key:up"}, {6, 6}, 6},
      {"down keeps the x too", three_lines, {L"sel:3,3", L"key:down", L"key:down"}, {17, 17}, 17},
      {"up on the first line goes to the start", three_lines, {L"sel:3,3", L"key:up"}, {0, 0}, 0},
      {"down on the last line goes to the end", three_lines, {L"sel:17,17", L"key:down"}, {24, 24}, 24},
      {"a sideways move forgets the x", three_lines, {L"sel:20,20", L"key:up", L"key:left", L"key:up"}, {1, 1}, 1},
      {"shift extends downwards", three_lines, {L"sel:3,3", L"shift+down", L"shift+down"}, {3, 17}, 17},
      {"shift extends upwards", three_lines, {L"sel:17,17", L"shift+up", L"shift+up"}, {3, 17}, 3},
      {"down without shift leaves the selection from its caret", three_lines, {L"sel:1,3", L"key:down"}, {13, 13}, 13},
      {"up inside a wrapped line", wrapped, {L"sel:30,30", L"key:up"}, {5, 5}, 5},
      {"down into the wrapped tail", wrapped, {L"sel:30,30", L"key:down"}, {55, 55}, 55},
      {"down past the wrapped tail", wrapped, {L"sel:30,30", L"key:down", L"key:down"}, {60, 60}, 60},
      {"home goes to the displayed line's start", wrapped, {L"sel:30,30", L"key:home"}, {25, 25}, 25},
      {"end goes past the wrapped line's last character", wrapped, {L"sel:30,30", L"key:end"}, {50, 50}, 50},
      {"shift+end selects all of the rest of the line", wrapped, {L"sel:30,30", L"shift+end"}, {30, 50}, 50},
      {"home from there stays on that line", wrapped, {L"sel:30,30", L"key:end", L"key:home"}, {25, 25}, 25},
      {"end twice stays", wrapped, {L"sel:30,30", L"key:end", L"key:end"}, {50, 50}, 50},
      {"down from there", wrapped, {L"sel:30,30", L"key:end", L"key:down"}, {60, 60}, 60},
      {"up from there", wrapped, {L"sel:30,30", L"key:end", L"key:up"}, {24, 24}, 24},
      {"end before a line break", three_lines, {L"sel:1,1", L"key:end"}, {10, 10}, 10},
      {"end on the last displayed line is the text's end", wrapped, {L"sel:52,52", L"key:end"}, {60, 60}, 60},
      {"CJK and ASCII share the x", mixed, {L"sel:3,3", L"key:down"}, {9, 9}, 9},
      {"and back up", mixed, {L"sel:9,9", L"key:up"}, {3, 3}, 3},
      {"page down moves by the edit's height", twenty_lines, {L"sel:0,0", L"key:pagedown"}, {8, 8}, 8},
      {"page up comes back", twenty_lines, {L"sel:0,0", L"key:pagedown", L"key:pageup"}, {0, 0}, 0},
      {"shift+page down selects a page", twenty_lines, {L"sel:2,2", L"shift+pagedown"}, {2, 10}, 10},
  };
  // Each case loads a fresh edit, so no remembered x carries over between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RichEdit* edit = Load(R"(multiline="true")");
    edit->SetText(c.text);
    edit->SetFocus();
    log_.clear();
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(edit->GetSel(), c.sel);
    EXPECT_EQ(edit->GetCaretIndex(), c.caret);
    // Caret moves and selections raise no change events.
    EXPECT_THAT(log_, IsEmpty()) << "moving edits nothing";
  }
}

// Index 50 has two places: the end of the second displayed line or the start of the third. End
// leaves the caret at the line end (x 300, y 15). SetSel puts it at the next line's start. Typing
// after End inserts on the third line, so the caret lands 6 px in. Left from End reaches 49, which
// is 288 px into the second line.
TEST_F(RichEditTest, TheCaretAtAWrappedLinesEndShowsThere) {
  // 25 CJK characters fill a 300 px line; the caret after the 50th ends the second line or starts the third. The
  // three 15 px lines run down from the 60 px edit's top.
  RichEdit* edit = Load(R"(multiline="true")");
  edit->SetText(std::wstring(60, L'澄'));
  edit->SetFocus();
  struct Case {
    const char* what;
    std::vector<std::wstring> script;
    UiRect caret;
  } const cases[] = {
      {"after end", {L"sel:30,30", L"key:end"}, {300, 15, 301, 30}},
      {"the same index set by code", {L"sel:50,50"}, {0, 30, 1, 45}},
      {"typed after end", {L"sel:30,30", L"key:end", L"type:x"}, {6, 30, 7, 45}},
      {"moved left after end", {L"sel:30,30", L"key:end", L"key:left"}, {288, 15, 289, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetText(std::wstring(60, L'澄'));
    EditScript(window_, edit).Run(c.script);
    EXPECT_EQ(edit->GetCaretRect(), c.caret);
  }
}

// In a single-line edit Up and Down leave the selection as it was, and both key-down events reach
// handlers attached to the edit.
TEST_F(RichEditTest, SingleLineUpAndDownAreLeftToTheWindow) {
  RichEdit* edit = Load("");
  edit->SetText(L"abcd");
  edit->SetSel(2, 2);
  edit->SetFocus();
  std::vector<WPARAM> seen;
  edit->Attach(kEventKeyDown, [&](const EventArgs& e) {
    seen.push_back(e.wParam);
    return true;
  });
  window_.InjectKeyDown(0x26);
  window_.InjectKeyDown(0x28);
  EXPECT_EQ(edit->GetSel(), std::make_pair(2, 2));
  EXPECT_THAT(seen, ElementsAre(0x26u, 0x28u));
}

TEST_F(RichEditTest, ATallTextScrollsToKeepTheCaretInView) {
  // Ten 15 px lines ("l0" .. "l9", line n starts at 3n) in a 60 px edit: 4 lines show, at most 90 px scroll away.
  std::wstring ten_lines;
  for (int i = 0; i < 10; ++i) ten_lines += (i ? L"\nl" : L"l") + std::to_wstring(i);
  struct Case {
    const char* what;
    const char* attributes;
    std::vector<std::wstring> script;
    int caret;
    int scroll;
    int caret_top;  // of the caret rect the input method is told, in the window (the edit's top is 0)
  } const cases[] = {
      {"the end of the text shows at the bottom", "", {}, 29, 90, 45},
      {"the start shows at the top", "", {L"sel:0,0"}, 0, 0, 0},
      {"down inside the view does not scroll", "", {L"sel:0,0", L"key:down", L"key:down", L"key:down"}, 9, 0, 45},
      {"down past the bottom scrolls one line", "", {L"sel:0,0", L"key:down", L"key:down", L"key:down", L"key:down"},
       12, 15, 45},
      {"up inside the view does not scroll", "", {L"key:up", L"key:up", L"key:up"}, 20, 90, 0},
      {"up past the top scrolls one line", "", {L"key:up", L"key:up", L"key:up", L"key:up"}, 17, 75, 0},
      {"page down from the top", "", {L"sel:0,0", L"key:pagedown"}, 12, 15, 45},
      {"the wheel scrolls three lines a notch", "", {L"wheel:1"}, 29, 45, 90},
      {"and no further than the top", "", {L"wheel:5"}, 29, 0, 135},
      {"nor past the bottom", "", {L"sel:0,0", L"wheel:-1", L"wheel:-9"}, 0, 90, -90},
      {"typing brings the caret back into view", "", {L"wheel:5", L"type:x"}, 30, 90, 45},
      {"a caret move does too", "", {L"sel:0,0", L"wheel:-9", L"key:right"}, 1, 0, 0},
      {"a click lands on the scrolled line", "", {L"click:1,7"}, 18, 90, 0},
      {"a click after the wheel", "", {L"wheel:1", L"click:1,7"}, 9, 45, 0},
      {"a text that fits again is not scrolled", "", {L"ctrl+a", L"type:x"}, 1, 0, 0},
      {"a read-only edit scrolls with the wheel", R"(readonly="true")", {L"wheel:1"}, 29, 45, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RichEdit* edit = Load(std::string(R"(multiline="true" )") + c.attributes);
    edit->SetText(ten_lines);
    edit->SetFocus();
    EditScript(window_, edit).Run(c.script);
    // Scroll offsets and caret rects are read only after an arrange.
    window_.ArrangeNow();
    EXPECT_EQ(edit->GetCaretIndex(), c.caret);
    EXPECT_EQ(edit->GetScrollOffsetY(), c.scroll);
    EXPECT_EQ(edit->GetCaretRect().top, c.caret_top);
  }
}

// The edit is never focused, and SetText leaves the caret at the end, so the text starts scrolled
// to 90. The notch moves that to 45. A later arrange must keep the wheel's 45 and not scroll back
// to the caret.
TEST_F(RichEditTest, AnArrangeKeepsWhatTheWheelShows) {
  std::wstring ten_lines;
  for (int i = 0; i < 10; ++i) ten_lines += (i ? L"\nl" : L"l") + std::to_wstring(i);
  RichEdit* edit = Load(R"(multiline="true")");
  edit->SetText(ten_lines);
  EditScript(window_, edit).Run({L"wheel:1"});
  ASSERT_EQ(edit->GetScrollOffsetY(), 45);
  window_.RequestArrange();
  window_.ArrangeNow();
  EXPECT_EQ(edit->GetScrollOffsetY(), 45) << "an unrelated arrange";
}

// A window that counts its repaint requests, as a host would see them.
class RepaintCountingWindow : public Window {
 public:
  int repaints = 0;

 protected:
  void OnInvalidated(const UiRect&) override { ++repaints; }
};

// AnimationMode::kOn lets the caret blink under the test clock, where 600 ms turns it off. One
// advance after the keyboard leaves lets any pending timer run before repaints is zeroed. After
// that, four more periods must invalidate nothing.
TEST_F(RichEditTest, TheCaretHidesAndStopsBlinkingWhileTheWindowHasNoKeyboard) {
  nbase::ScopedTestClock clock;
  nbase::MessageLoop loop(nbase::LoopContext::kOwn);
  Control::SetAnimationMode(AnimationMode::kOn);
  RepaintCountingWindow window;
  window.LoadSkin(R"(<Window size="300,200"><VBox><RichEdit name="edit" height="60"/><Control/></VBox></Window>)");
  auto* edit = static_cast<RichEdit*>(window.FindControl(L"edit"));
  std::vector<std::string> events;
  for (EventType type : {kEventSetFocus, kEventKillFocus}) {
    edit->Attach(type, [&events, type](const EventArgs&) {
      events.push_back(type == kEventSetFocus ? "setfocus" : "killfocus");
      return true;
    });
  }
  auto advance = [&](int ms) {
    clock.Advance(std::chrono::milliseconds(ms));
    loop.RunUntilIdle();
  };
  edit->SetFocus();
  ASSERT_TRUE(edit->IsCaretShown());
  advance(600);
  ASSERT_FALSE(edit->IsCaretShown()) << "blinking while the window has the keyboard";

  window.InjectFocus(false);
  EXPECT_FALSE(edit->IsCaretShown());
  advance(600);
  window.repaints = 0;
  for (int i = 0; i < 4; ++i) advance(600);
  EXPECT_EQ(window.repaints, 0) << "no blink runs while the window has no keyboard";
  EXPECT_FALSE(edit->IsCaretShown());

  // Getting the keyboard back shows the caret at once and restarts the blink. It raises no focus
  // event of its own, so events still holds only the first setfocus.
  window.InjectFocus(true);
  EXPECT_TRUE(edit->IsCaretShown()) << "shown at once when the window gets the keyboard back";
  advance(600);
  EXPECT_FALSE(edit->IsCaretShown()) << "and blinking again";
  EXPECT_THAT(events, ElementsAre("setfocus")) << "window activation raises no control event";

  // Focus given to the edit while the window has no keyboard shows no caret either.
  window.FindControl(L"")->SetFocus();
  window.InjectFocus(false);
  edit->SetFocus();
  EXPECT_FALSE(edit->IsCaretShown());
  window.InjectFocus(true);
  EXPECT_TRUE(edit->IsCaretShown());
}

// SetEnabled comes after SetFocus, so the disabled case is an edit that already had focus.
// Read-only and disabled edits both report an empty pre-edit.
TEST_F(RichEditTest, OnlyAnEditThatTakesTypingShowsAPreedit) {
  struct Case {
    const char* what;
    const char* attributes;
    bool enabled;
    std::wstring shown;
  } const cases[] = {
      {"an editable edit shows it", "", true, L"cheng"},
      {"a read-only edit shows none", R"(readonly="true")", true, L""},
      {"a disabled edit shows none", "", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RichEdit* edit = Load(std::string(c.attributes) + R"( text="abc")");
    edit->SetFocus();
    edit->SetEnabled(c.enabled);
    edit->SetPreedit(L"cheng");
    EXPECT_EQ(edit->GetPreedit(), c.shown);
    // The pre-edit is cleared at the end of each case.
    edit->SetPreedit(L"");
  }
}

}  // namespace
}  // namespace ui
