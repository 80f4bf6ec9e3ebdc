// Message boxes and pickers answered by the test responders (no display in this process).

#include <gtest/gtest.h>

#include <optional>

#include "kit/comp/dialog_responders.h"
#include "kit/comp/file_pickers.h"
#include "kit/comp/message_box.h"

namespace kit {
namespace {

// Every test here starts and ends with no responder set, so a test's answers and recorded calls
// cannot leak into the next one.
class DialogsTest : public ::testing::Test {
 protected:
  // Setting null brings back real dialogs and forgets the recorded calls, which is what each
  // test's call-count checks count on.
  void TearDown() override {
    test::SetMessageBoxResponder(nullptr);
    test::SetPickerResponder(nullptr);
  }
};

// A non-null handle that no window stands behind; the tests only compare it with the owner stored
// in the recorded call.
HWND FakeOwner() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x42)); }

TEST_F(DialogsTest, MessageBoxReturnsWhatTheBoxCouldHaveAnswered) {
  struct Case {
    const char* what;
    UINT flags;
    std::optional<int> answer;  // nullopt: no responder and no display
    int expected;
  };
  // MessageBox filters the responder's answer. A yes/no box lets only IDYES or IDNO through, so
  // IDCANCEL becomes IDNO. An OK box returns IDOK whatever it is told, IDYES included. With no
  // responder and no display, the box returns its dismissed answer.
  const Case cases[] = {
      {"yes to a question", MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
      {"no to a question", MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {"dismissing a question counts as no", MB_YESNO, IDCANCEL, IDNO},
      {"a notice only says OK", MB_OK | MB_ICONERROR, IDYES, IDOK},
      {"a question without a display is no", MB_YESNO, std::nullopt, IDNO},
      {"a notice without a display is OK", MB_OK, std::nullopt, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer) {
      int answer = *c.answer;
      test::SetMessageBoxResponder([answer](const std::wstring&, const std::wstring&, UINT) { return answer; });
    } else {
      test::SetMessageBoxResponder(nullptr);
    }
    EXPECT_EQ(MessageBox(FakeOwner(), L"确定要卸载吗？", L"提示", c.flags), c.expected);
    auto calls = test::MessageBoxCalls();
    // A call is recorded whether or not a responder answers, so the no-display cases also leave
    // exactly one call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, L"确定要卸载吗？");
    EXPECT_EQ(calls[0].caption, L"提示");
    EXPECT_EQ(calls[0].flags, c.flags);
    EXPECT_EQ(calls[0].owner, FakeOwner());
  }
}

TEST_F(DialogsTest, ResponderSeesTheQuestionAndMayOpenAnotherBox) {
  // A responder that itself asks: the first box must not hold any lock while its responder runs.
  test::SetMessageBoxResponder([](const std::wstring& text, const std::wstring&, UINT flags) {
    // Re-entry: the inner MessageBox records its own call and gets IDYES from this same responder,
    // so the outer one answers IDNO. That is why two calls are recorded.
    if (text == L"外层") return MessageBox(nullptr, L"内层", L"", flags) == IDYES ? IDNO : IDYES;
    return IDYES;
  });
  EXPECT_EQ(MessageBox(nullptr, L"外层", L"", MB_YESNO), IDNO);
  EXPECT_EQ(test::MessageBoxCalls().size(), 2u);
}

// The picker's kind travels in the recorded call's flags field as its enum value. A folder picker
// records an empty pattern.
TEST_F(DialogsTest, PickersAskTheResponderWithWhatTheyShow) {
  test::SetPickerResponder(
      [](test::PickerKind kind, const std::wstring&, const std::wstring&) -> std::optional<std::wstring> {
        if (kind == test::PickerKind::kFolder) return L"C:\\下载";
        return std::nullopt;  // the user cancelled the file picker
      });
  EXPECT_EQ(BrowseForFolder(FakeOwner(), L"选择下载目录"), std::optional<std::wstring>(L"C:\\下载"));
  // A nullopt from the responder still counts as an answer, because AnswerPicker wraps it in an
  // outer optional. The picker therefore returns "cancelled" without trying a real dialog.
  EXPECT_EQ(OpenFileDialog(nullptr, L"Torrent Files", L"*.torrent"), std::nullopt);
  auto calls = test::PickerCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, L"选择下载目录");
  EXPECT_EQ(calls[0].flags, static_cast<UINT>(test::PickerKind::kFolder));
  EXPECT_EQ(calls[0].owner, FakeOwner());
  EXPECT_EQ(calls[1].text, L"Torrent Files");
  EXPECT_EQ(calls[1].caption, L"*.torrent");
  EXPECT_EQ(calls[1].flags, static_cast<UINT>(test::PickerKind::kOpenFile));
}

// With no responder and no display, both pickers return nothing before any GTK widget is built.
TEST_F(DialogsTest, PickersWithoutResponderOrDisplayChooseNothing) {
  EXPECT_EQ(BrowseForFolder(nullptr, L"选择"), std::nullopt);
  EXPECT_EQ(OpenFileDialog(nullptr, L"Torrent Files", L"*.torrent"), std::nullopt);
}

}  // namespace
}  // namespace kit
