// Editable text as the program's windows rely on it: events per edit, lengths in UTF-16 units, line counts.

#include "kit/ui/rich_edit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/ui/ui_test_support.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr UINT kReturn = 0x0D;
constexpr UINT kBack = 0x08;
constexpr UINT kLeft = 0x25;
constexpr UINT kDelete = 0x2E;

class RichEditTest : public KitUiTest {
 protected:
  RichEdit* Load(const std::string& attributes) {
    window_.LoadSkin(R"(<Window size="300,200" shadowattached="false"><VBox><RichEdit name="edit" height="60" )" +
                     attributes + R"(/><Control name="elsewhere"/></VBox></Window>)");
    auto* edit = static_cast<RichEdit*>(window_.FindControl(L"edit"));
    for (EventType type : {kEventTextChange, kEventReturn, kEventSetFocus, kEventKillFocus}) {
      edit->Attach(type, [this, type](const EventArgs&) {
        log_.push_back(type == kEventTextChange ? "change" : type == kEventReturn ? "return"
                       : type == kEventSetFocus ? "setfocus" : "killfocus");
        return true;
      });
    }
    return edit;
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) window_.InjectChar(c);
  }
  void ClickInto(RichEdit* edit) {
    CPoint p{edit->GetPos().left + 5, edit->GetPos().top + 5};
    window_.InjectLeftButtonDown(p);
    window_.InjectLeftButtonUp(p);
  }

  Window window_;
  std::vector<std::string> log_;
};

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
    if (!edit->IsReadOnly()) edit->SetText(L"a");
    edit->SetFocus();
    log_.clear();
    window_.InjectKeyDown(kReturn);
    EXPECT_EQ(log_, c.events) << c.attributes;
    EXPECT_EQ(edit->GetText(), c.text) << c.attributes;
  }
}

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
  RichEdit* single = Load("");
  single->SetText(L"a\r\nb");
  EXPECT_EQ(single->GetText(), L"a b") << "a single-line edit holds no line breaks";
}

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
  edit->SetPreedit(L"x");
  edit->SetText(L"");
  EXPECT_FALSE(edit->IsPromptShown()) << "pre-edit text hides the prompt";
}

TEST_F(RichEditTest, LineCountFollowsTheWidth) {
  // 12 px font: a CJK character is 12 wide; the edit is 300 wide less a 10 + 10 inset = 280 → 23 per line.
  RichEdit* edit = Load(R"(multiline="true" padding="10,0,10,0")");
  const std::pair<std::wstring, int> cases[] = {
      {L"", 1}, {std::wstring(23, L'澄'), 1}, {std::wstring(24, L'澄'), 2}, {L"a\nb\nc", 3}, {std::wstring(47, L'澄'), 3}};
  for (const auto& [text, lines] : cases) {
    edit->SetText(text);
    window_.ArrangeNow();
    EXPECT_EQ(edit->GetLineCount(), lines) << text.size();
  }
}

TEST_F(RichEditTest, DisabledEditTakesNoFocusNorText) {
  RichEdit* edit = Load(R"(enabled="false")");
  ClickInto(edit);
  Type(L"a");
  EXPECT_EQ(window_.GetFocusedControl(), nullptr);
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_THAT(log_, IsEmpty());
}

}  // namespace
}  // namespace ui
