// The feedback window on a real X server against the devportal over TLS, driven as a user drives it: real pointer
// and keys, Chinese composed in the input method and pasted, the question catalogue and the client service
// answering, late, oddly or not at all.
#include "windows/feedback_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "devportal/questions/question_routes.h"
#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/combo.h"
#include "kit/ui/list_box.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "kit/windows/combo_drop_wnd.h"
#include "kit/windows/loop_stall_probe.h"
#include "kit/windows/windows_manager.h"
#include "platform/text/text.h"
#include "windows/feedback_draft.h"
#include "windows/question_catalogue.h"
#include "windows/question_item_ui.h"
#include "windows/real_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using platform::text::WideToAnsi;

// Typed in the look tests and expected back in the sent content, after the label and name part.
constexpr wchar_t kDescription[] = L"下载到一半就停了，重新打开软件管家也没有反应";

class FeedbackFormTest : public windows::testing::RealWindowTest {
 protected:
  // One portal serves the whole suite, with the question routes that the form's fetches call.
  static void SetUpTestSuite() { StartPortal({devportal::RegisterQuestionRoutes}); }

  void SetUp() override {
    RealWindowTest::SetUp();
    ui::ComboDropWnd::Install();
    // Clears the recorded question calls so that AskedCategoryIds sees only this test's requests.
    devportal::ClearQuestionCalls();
  }
  void TearDown() override {
    // Lets go of any reply a case held back (as "no answer at all" does) before the base teardown
    // runs.
    devportal::ReleaseHeldQuestionReplies();
    RealWindowTest::TearDown();
  }

  FeedbackForm* OpenFeedback(int type = 0, int problemtype = 0) {
    // The raw pointer and the handle are kept so IsOpen can later tell whether the handle still
    // leads to this form.
    form_ = Open(new FeedbackForm(type, problemtype));
    hwnd_ = form_->GetHWND();
    return form_;
  }
  // Once the form has closed, the handle no longer resolves to it; this is how the tests wait for
  // closing.
  bool IsOpen() const { return ui::WindowImplBase::FromHandle(hwnd_) == form_; }

  // Waits until the categories are on the FAQ tab's options.
  bool WaitForCategories(kit::test::RealDriver& d) {
    // The first FAQ option reading 下载安装 shows that the categories reply has been applied.
    return d.WaitUntil([&] { return d.Find<ui::Option>(L"opt_question_0")->GetText() == L"下载安装"; });
  }
  ui::ListBox* List(kit::test::RealDriver& d, int page) {
    return d.Find<ui::ListBox>(L"list_question_" + std::to_wstring(page));
  }
  CQuestionItemUI* Row(kit::test::RealDriver& d, int page, int index) {
    return dynamic_cast<CQuestionItemUI*>(List(d, page)->GetItemAt(static_cast<size_t>(index)));
  }
  std::wstring QuestionText(kit::test::RealDriver& d, int page, int index) {
    return dynamic_cast<ui::Button*>(Row(d, page, index)->FindSubControl(L"btn_question"))->GetText();
  }
  // The question button of a row, given a name of its own so the pointer can be sent to it.
  std::wstring NameQuestion(kit::test::RealDriver& d, int page, int index) {
    // Every row's button is named btn_question, so this one is renamed "q<page>_<index>" (for
    // example q0_1) so the driver can click it.
    const std::wstring name = L"q" + std::to_wstring(page) + L"_" + std::to_wstring(index);
    Row(d, page, index)->FindSubControl(L"btn_question")->SetName(name);
    return name;
  }
  // The categories' catIds asked for so far.
  static std::vector<std::string> AskedCategoryIds() {
    std::vector<std::string> ids;
    for (const devportal::QuestionCall& call : devportal::QuestionCalls()) {
      // Calls without a catId are left out, which keeps the categories request out of the expected
      // lists.
      if (call.params.count("catId")) ids.push_back(call.params.find("catId")->second);
    }
    return ids;
  }
  // The contact kind picked in the combo's drop-down with the keyboard, as a user picks it.
  void PickContactKind(kit::test::RealDriver& d, int downs) {
    d.Click(L"combo_type");
    const auto drops = nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(ui::ComboDropWnd::kClassName);
    // Exactly one drop-down must be open; an ASSERT in a void helper returns only from the helper,
    // and the caller then goes on without the pick.
    ASSERT_EQ(drops.size(), 1u) << "the drop-down did not open";
    auto* drop = drops.front();
    kit::test::RealDriver dd(drop);
    // Each down moves one kind along QQ, 电话, 微信, so 2 downs pick 微信.
    for (int i = 0; i < downs; ++i) dd.Key(VK_DOWN);
    dd.Key(VK_RETURN);
  }
  // The form's fields filled as a user fills them: a category, the name when it is asked, texts typed in the input
  // method, and the contact kind.
  void Fill(kit::test::RealDriver& d, const wchar_t* category, const std::wstring& name,
            const std::wstring& description, const std::wstring& contact) {
    d.Click(category);
    // An empty name skips the name field, as for categories that hide it.
    if (!name.empty()) {
      d.Click(L"edit_name");
      d.Type(name);
    }
    d.Click(L"edit_content");
    d.Type(description);
    d.Click(L"edit_contact");
    d.Type(contact);
  }
  // Pasted into the focused edit with Ctrl+V, replacing what it held.
  static void Paste(kit::test::RealDriver& d, const std::wstring& name, const std::wstring& text) {
    d.Click(name);
    // Selecting everything first makes the paste replace the text instead of inserting it at the
    // caret.
    d.Key('A', ui::kModifierControl);
    ui::Clipboard::Current().SetText(text);
    d.Key('V', ui::kModifierControl);
  }
  static std::vector<devportal::ClientServiceCall> FeedbackCalls() {
    std::vector<devportal::ClientServiceCall> feedback;
    for (const auto& call : devportal::ClientServiceCalls()) {
      // Only feedback posts count; the portal's other client-service calls are ignored.
      if (call.path == "zqrclient/feedback") feedback.push_back(call);
    }
    return feedback;
  }

  FeedbackForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

// --- How it looks at both scales, along the user's two roads -------------------------------------------------------

class FeedbackFormLookTest : public FeedbackFormTest, public ::testing::WithParamInterface<int> {
 protected:
  // scale_ is set in the constructor, before SetUp runs.
  FeedbackFormLookTest() { scale_ = GetParam(); }
};

TEST_P(FeedbackFormLookTest, AFeedbackTypedInChineseAndSentShowsTheThanks) {
  OpenFeedback();
  kit::test::RealDriver d(form_);
  // The screenshots wait for the categories so the FAQ options read the same on every run.
  ASSERT_TRUE(WaitForCategories(d));
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_new"), WINDOWS_TEST_OUTPUT);

  Fill(d, L"opt_notinstall", L"钉钉", kDescription, L"wx_2024");
  // Two downs from QQ pick 微信, which the contact text then carries as [微信].
  PickContactKind(d, 2);
  EXPECT_EQ(d.Find<ui::Combo>(L"combo_type")->GetText(), L"微信");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"edit_content")->GetText(), kDescription);
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_filled"), WINDOWS_TEST_OUTPUT);

  d.Click(L"btn_submit");
  // The thanks page appears only on a kSent result, so this also waits for the upload to finish.
  ASSERT_TRUE(d.WaitUntil([&] { return form_->FindControl(L"feedback_success")->IsVisible(); }));
  EXPECT_FALSE(form_->FindControl(L"feedback_content")->IsVisible());
  const auto sent = FeedbackCalls();
  ASSERT_EQ(sent.size(), 1u);
  // opt_notinstall is type 2, so the content carries the name part.
  EXPECT_EQ(sent[0].params.at("typeId"), "2");
  EXPECT_EQ(sent[0].params.at("content"), WideToAnsi(std::wstring(L"[软件下载安装][软件名称：钉钉]") + kDescription));
  EXPECT_EQ(sent[0].params.at("contact"), WideToAnsi(L"[微信]wx_2024"));
  // No message was shown along the way.
  EXPECT_TRUE(TakeMessages().empty());
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_sent"), WINDOWS_TEST_OUTPUT);

  d.Click(L"btn_ok");
  EXPECT_TRUE(d.WaitUntil([&] { return !IsOpen(); })) << "完成提交 closes the window";
}

TEST_P(FeedbackFormLookTest, QuestionsOpenOneAtATimeAndScroll) {
  OpenFeedback();
  kit::test::RealDriver d(form_);
  ASSERT_TRUE(WaitForCategories(d));
  // With type 0, page 0 is the caller's page, so its questions are fetched without a click.
  ASSERT_TRUE(d.WaitUntil([&] { return List(d, 0)->GetCount() == 3; })) << "the first category is fetched at once";
  d.Click(L"opt_question");
  // The first row starts open; the others start closed.
  EXPECT_TRUE(Row(d, 0, 0)->IsExpanded());
  EXPECT_FALSE(Row(d, 0, 1)->IsExpanded());
  EXPECT_EQ(Row(d, 0, 0)->FindSubControl(L"btn_state")->GetClass(), L"lbl_open");
  EXPECT_EQ(Row(d, 0, 1)->FindSubControl(L"btn_state")->GetClass(), L"lbl_close");
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_questions"), WINDOWS_TEST_OUTPUT);

  const std::wstring second = NameQuestion(d, 0, 1);
  d.Click(second);
  EXPECT_FALSE(Row(d, 0, 0)->IsExpanded());
  EXPECT_TRUE(Row(d, 0, 1)->IsExpanded());
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_second_open"), WINDOWS_TEST_OUTPUT);
  // A second click on the same row closes it, and the first row stays closed because each click
  // closes every row except the one clicked.
  d.Click(second);
  EXPECT_FALSE(Row(d, 0, 1)->IsExpanded()) << "a second click closes it again";
  EXPECT_FALSE(Row(d, 0, 0)->IsExpanded());

  // A long category: the list scrolls under the wheel.
  std::wstring many = L"{\"list\":[";
  for (int i = 0; i < 30; ++i) {
    many += (i ? L"," : L"") + std::wstring(L"{\"title\":\"第") + std::to_wstring(i + 1) +
            L"个问题\",\"content\":\"这是第" + std::to_wstring(i + 1) + L"个问题的回答。\"}";
  }
  many += L"]}";
  // Planned before the click, so the request that page 4 starts gets the 30 questions.
  devportal::PlanQuestionReplies({{200, platform::text::WideToUtf8(many)}});
  d.Click(L"opt_question_4");
  ASSERT_TRUE(d.WaitUntil([&] { return List(d, 4)->GetCount() == 30; }));
  EXPECT_EQ(d.Find<ui::TabBox>(L"tab_question")->GetCurSel(), 4);
  // A negative wheel amount scrolls down, moving the scroll position past 0.
  d.Wheel(L"list_question_4", -3);
  EXPECT_GT(List(d, 4)->GetScrollPosY(), 0);
  ExpectNoMissingGlyphs(*form_);
  d.ExpectShows(WINDOWS_TESTDATA, Reference("feedback_scrolled"), WINDOWS_TEST_OUTPUT);
}

// Each look test runs at scale 100 and at scale 150.
INSTANTIATE_TEST_SUITE_P(Scales, FeedbackFormLookTest, ::testing::Values(100, 150));

// --- What the form refuses, and what happens when the service does not take the message ----------------------------

TEST_F(FeedbackFormTest, RefusalsSayWhyKeepTheTextsAndSendNothing) {
  // One unit past the description limit; the field takes up to 1000 units, so the paste stays
  // whole.
  const std::wstring pasted501(501, L'述');
  // 960 bytes in the ANSI code page: with the other fields, past what one request takes.
  const std::wstring pastedTooLongForOneRequest(480, L'述');
  // Each case fills a fresh form and expects exactly one message, following the order of checks
  // (category, name, description, contact); only the last case passes every check and is then
  // refused for the request size.
  const struct {
    const char* what;
    const wchar_t* category;
    std::wstring name;
    std::wstring pastedDescription;
    std::wstring contact;
    const wchar_t* message;
  } cases[] = {
      {"no category", nullptr, L"", L"打不开", L"123", L"请选择问题标签"},
      {"no software name", L"opt_notinstall", L"", L"打不开", L"123", L"软件名称为空或超过100字数"},
      {"501 characters", L"opt_other", L"", pasted501, L"123", L"内容为空或超过500字数"},
      {"no contact", L"opt_other", L"", L"打不开", L"", L"联系方式为空或超过100字数"},
      {"too long for one request", L"opt_other", L"", pastedTooLongForOneRequest, L"123", windows::kFeedbackTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenFeedback();
    kit::test::RealDriver d(form_);
    // A null category leaves typeId at 0.
    if (c.category) d.Click(c.category);
    if (!c.name.empty()) {
      d.Click(L"edit_name");
      d.Type(c.name);
    }
    // Pasted rather than typed, so a long description arrives in one step.
    Paste(d, L"edit_content", c.pastedDescription);
    if (!c.contact.empty()) {
      d.Click(L"edit_contact");
      d.Type(c.contact);
    }
    d.Click(L"btn_submit");
    d.Settle();
    EXPECT_THAT(TakeMessages(), ElementsAre(c.message));
    // Every refusal leaves submit enabled, because Submit disables it only after all checks pass.
    EXPECT_TRUE(form_->FindControl(L"btn_submit")->IsEnabled());
    EXPECT_EQ(d.Find<ui::RichEdit>(L"edit_content")->GetText(), c.pastedDescription);
    EXPECT_EQ(d.Find<ui::RichEdit>(L"edit_contact")->GetText(), c.contact);
    EXPECT_TRUE(form_->FindControl(L"feedback_content")->IsVisible());
    // Each case closes its form and waits for it to go before the next case opens a new one.
    d.Click(L"closebtn");
    ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(); }));
  }
  // No case reached the service, because every refusal happens before the upload starts.
  EXPECT_TRUE(FeedbackCalls().empty());
}

// A huge text pasted into a field: the field takes twice what a submit accepts, says at once what it left out, and
// the form stays live; a submit then refuses the text with the field's own message and keeps it for shortening.
TEST_F(FeedbackFormTest, AHugePasteIsBoundedSaidAndKeptForShortening) {
  std::wstring huge;
  while (huge.size() < 200000) huge += L"日志" + std::to_wstring(huge.size()) + L" ";
  std::wstring megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += L"澄川软件管家下载失败 ";
  // takes is the field's FieldUnits, twice its submit limit: 200 for the name and contact and 1000
  // for the description.
  const struct {
    const windows::FeedbackField& field;
    const std::wstring& pasted;
    std::size_t takes;
    const wchar_t* said;
    const wchar_t* refusal;
  } cases[] = {
      {windows::kFeedbackFields[0], huge, 200, L"软件名称过长，只填入了前200字；提交时请不要超过100字",
       L"软件名称为空或超过100字数"},
      {windows::kFeedbackFields[1], huge, 1000, L"问题描述过长，只填入了前1000字；提交时请不要超过500字",
       L"内容为空或超过500字数"},
      {windows::kFeedbackFields[1], megabyte, 1000, L"问题描述过长，只填入了前1000字；提交时请不要超过500字",
       L"内容为空或超过500字数"},
      {windows::kFeedbackFields[2], huge, 200, L"联系方式过长，只填入了前200字；提交时请不要超过100字",
       L"联系方式为空或超过100字数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << platform::text::WideToUtf8(c.field.edit) << ", " << c.pasted.size());
    OpenFeedback();
    kit::test::RealDriver d(form_);
    // Created before the paste, so Worst() covers the paste, the message and the submit.
    kit::test::LoopStallProbe stalls;
    Fill(d, L"opt_notinstall", L"演示工具", L"打不开", L"10086");
    // Drops the messages raised while filling, so the next check sees only those from the paste.
    TakeMessages();
    Paste(d, c.field.edit, c.pasted);
    auto* edit = d.Find<ui::RichEdit>(c.field.edit);
    // The message is posted to the loop and may come after Paste returns, so the test waits for a
    // box to appear instead of reading at once.
    ASSERT_TRUE(d.WaitUntil([&] { return !kit::test::MessageBoxCalls().empty(); })) << "nothing said";
    EXPECT_THAT(TakeMessages(), ElementsAre(c.said));
    // The field keeps the first takes units, for example 1000 units of the megabyte.
    EXPECT_EQ(edit->GetText(), c.pasted.substr(0, c.takes));
    // A letter typed into a full field is dropped, and any message it raises is discarded next.
    d.Type(L"x");
    EXPECT_EQ(edit->GetText(), c.pasted.substr(0, c.takes)) << "a full field takes no more";
    TakeMessages();

    d.Click(L"btn_submit");
    d.Settle();
    // The kept text is longer than the submit limit, so Submit refuses with that field's length
    // message.
    EXPECT_THAT(TakeMessages(), ElementsAre(c.refusal));
    EXPECT_EQ(edit->GetText(), c.pasted.substr(0, c.takes)) << "kept for shortening";
    EXPECT_TRUE(form_->FindControl(L"btn_submit")->IsEnabled());
    // A hang check, generous for a loaded machine: taking the whole paste took seconds to minutes.
    EXPECT_LT(stalls.Worst(), 3s);
    d.Click(L"closebtn");
    ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(); }));
  }
  // None of the bounded texts was ever sent.
  EXPECT_TRUE(FeedbackCalls().empty());
}

TEST_F(FeedbackFormTest, AFailedSendSaysSoAndTheSameTextsGoOutOnTheNextTry) {
  OpenFeedback();
  kit::test::RealDriver d(form_);
  Fill(d, L"opt_other", L"", L"闪退", L"10086");
  // Pointing the client at a missing path makes the upload fail, and kNotSent and any other
  // failure show the same message.
  service::CClientService::Instance().Request().SetBaseAddress(portal_->TlsUrl("/mode/not-found/"));
  d.Click(L"btn_submit");
  ASSERT_TRUE(d.WaitUntil([&] { return !kit::test::MessageBoxCalls().empty(); }));
  EXPECT_THAT(TakeMessages(), ElementsAre(L"反馈提交失败，请检查网络连接后重试"));
  // A failure turns submit back on, so the same click can retry with the texts still in place.
  EXPECT_TRUE(form_->FindControl(L"btn_submit")->IsEnabled());
  EXPECT_TRUE(form_->FindControl(L"feedback_content")->IsVisible());
  EXPECT_FALSE(form_->FindControl(L"feedback_success")->IsVisible());

  // Restoring the address lets the retry reach the service.
  service::CClientService::Instance().Request().SetBaseAddress(portal_->TlsUrl("/"));
  d.Click(L"btn_submit");
  ASSERT_TRUE(d.WaitUntil([&] { return form_->FindControl(L"feedback_success")->IsVisible(); }));
  const auto sent = FeedbackCalls();
  ASSERT_EQ(sent.size(), 1u) << "the service took only the second";
  // Type 4 has no name part, and without a pick the contact kind stays QQ.
  EXPECT_EQ(sent[0].params.at("content"), WideToAnsi(L"[其它问题]闪退"));
  EXPECT_EQ(sent[0].params.at("contact"), WideToAnsi(L"[QQ]10086"));
}

// --- Where it opens, and which questions go where ---------------------------------------------------------------------

// The problem categories read from left to right in the order the user is offered them, each whole in its row.
TEST_F(FeedbackFormTest, TheProblemCategoriesReadInTheirOrder) {
  OpenFeedback();
  kit::test::RealDriver d(form_);
  const std::pair<const wchar_t*, const wchar_t*> order[] = {
      {L"opt_notfind", L"缺少软件"}, {L"opt_notinstall", L"软件下载安装"}, {L"opt_update", L"软件升级"},
      {L"opt_uninstall", L"软件卸载"}, {L"opt_recommend", L"产品建议"},   {L"opt_other", L"其它问题"},
  };
  // The options' shared parent gives the bounds of the row, and each option must stay within them.
  const ui::UiRect row = form_->FindControl(L"opt_notfind")->GetParent()->GetPos();
  int right_of_previous = row.left;
  for (const auto& [name, text] : order) {
    SCOPED_TRACE(platform::text::WideToUtf8(name));
    auto* option = d.Find<ui::Option>(name);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->GetText(), text);
    // Each option starts at or after the right edge of the one before, so the options never
    // overlap and keep their order.
    EXPECT_GE(option->GetPos().left, right_of_previous);
    EXPECT_LE(option->GetPos().right, row.right);
    right_of_previous = option->GetPos().right;
  }
}

TEST_F(FeedbackFormTest, OpensOnTheTabItsCallerAsksFor) {
  // firstAsked is the catId of the FAQ page opened at start (the portal's ids are 101, 102 and 103
  // for pages 0, 1 and 2); in the case with type 2 and problemtype 1, problemtype picks the tab
  // and type still picks the page.
  const struct {
    int type;
    int problemtype;
    int feedbackPage;  // 0 feedback tab, 1 FAQ tab
    const wchar_t* selected;
    int questionPage;
    std::string firstAsked;
  } cases[] = {
      {0, 0, 0, L"opt_feedback", 0, "101"},
      {0, 3, 0, L"opt_update", 0, "101"},
      {2, 1, 0, L"opt_feedback", 2, "103"},
      {2, 0, 1, L"opt_question", 2, "103"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " problemtype " << c.problemtype);
    devportal::ClearQuestionCalls();
    OpenFeedback(c.type, c.problemtype);
    kit::test::RealDriver d(form_);
    EXPECT_EQ(d.Find<ui::TabBox>(L"tab_feedback")->GetCurSel(), c.feedbackPage);
    EXPECT_TRUE(d.Find<ui::Option>(c.selected)->IsSelected());
    // The type page is fetched and shown even when the feedback tab opens.
    ASSERT_TRUE(d.WaitUntil([&] { return List(d, c.questionPage)->GetCount() > 0; }));
    EXPECT_EQ(d.Find<ui::TabBox>(L"tab_question")->GetCurSel(), c.questionPage);
    EXPECT_THAT(AskedCategoryIds(), ElementsAre(c.firstAsked));
    EXPECT_TRUE(d.Find<ui::Option>(L"opt_question_" + std::to_wstring(c.questionPage))->IsSelected());
    // Marked, yet not chosen: the category still counts as missing.
    d.Click(L"opt_feedback");
    d.Click(L"btn_submit");
    d.Settle();
    // Even problemtype 3, which marks opt_update, is refused for lacking a category.
    EXPECT_THAT(TakeMessages(), ElementsAre(L"请选择问题标签"));
    d.Click(L"closebtn");
    ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(); }));
  }
}

TEST_F(FeedbackFormTest, ShowsTenOfTwelveCategoriesAndEachReplyFillsTheCategoryItWasAskedFor) {
  // Type 1, so page 1 is the page fetched on open.
  OpenFeedback(1, 0);
  kit::test::RealDriver d(form_);
  ASSERT_TRUE(WaitForCategories(d));
  // The catalogue offers 12 categories; the tenth is the last one with an option, and no eleventh
  // option exists.
  EXPECT_TRUE(form_->FindControl(L"opt_question_9")->IsVisible());
  EXPECT_EQ(d.Find<ui::Option>(L"opt_question_9")->GetText(), L"其它问题");
  EXPECT_EQ(form_->FindControl(L"opt_question_10"), nullptr);
  ASSERT_TRUE(d.WaitUntil([&] { return List(d, 1)->GetCount() > 0; }));

  // Category 0 answers late; meanwhile the user goes back to category 1, which is filled and not asked again, so the
  // late reply lands while page 1 shows.
  devportal::PlanQuestionReplies({{0, "", 1500ms}});
  // Page 0 is still empty, so this click fetches it.
  d.Click(L"opt_question_0");
  // Page 1 is already filled, so this click only switches the page and starts no fetch.
  d.Click(L"opt_question_1");
  EXPECT_EQ(d.Find<ui::TabBox>(L"tab_question")->GetCurSel(), 1);
  ASSERT_TRUE(d.WaitUntil([&] { return List(d, 0)->GetCount() == 3; }));
  d.Settle();
  // 102 comes from opening on type 1, then 101 for page 0; page 1 is asked for nothing more.
  EXPECT_THAT(AskedCategoryIds(), ElementsAre("102", "101"));
  EXPECT_EQ(QuestionText(d, 0, 0), L"Q:软件下载速度很慢怎么办？");
  EXPECT_EQ(QuestionText(d, 1, 0), L"Q:为什么有的软件检测不到新版本？");
  // Page 1 keeps its own two rows, because the late reply went to page 0 by the page it carried.
  EXPECT_EQ(List(d, 1)->GetCount(), 2u);
}

TEST_F(FeedbackFormTest, OddCatalogueRepliesLeaveAUsableForm) {
  const struct {
    const char* what;
    devportal::PlannedQuestionReply categories;
  } cases[] = {
      {"server error", {500, "down"}},
      {"empty body", {200, ""}},
      {"not JSON", {200, "<html>维护中</html>"}},
      {"wrong shape", {200, R"({"list":{"name":"x"}})"}},
      {"no answer at all", {0, "", 0ms, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The plan answers the categories request of the form opened next.
    devportal::PlanQuestionReplies({c.categories});
    OpenFeedback(0, 0);
    kit::test::RealDriver d(form_);
    d.Click(L"opt_question");
    d.Settle();
    // OnCategories fades in only the options it fills, so with no usable reply the others keep
    // their hidden state and only the first one shows.
    EXPECT_TRUE(form_->FindControl(L"opt_question_0")->IsVisible());
    for (int i = 1; i < FeedbackForm::kMaxCategories; ++i) {
      EXPECT_FALSE(form_->FindControl(L"opt_question_" + std::to_wstring(i))->IsVisible()) << i;
    }
    d.Click(L"opt_feedback");
    d.Click(L"opt_other");
    // opt_other is type 4, so choosing a category works without any catalogue.
    EXPECT_EQ(form_->ChosenTypeId(), 4);
    // Closed while the catalogue may still be on its way: nothing waits for it.
    d.Click(L"closebtn");
    // The 3000ms bound checks that closing does not wait for a held reply.
    ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(); }, 3000ms));
    // Released only after the window is gone, so the held fetch ends after its form does.
    devportal::ReleaseHeldQuestionReplies();
  }
}

TEST_F(FeedbackFormTest, AHugeQuestionReplyShowsItsFirstQuestionsAndTheWindowAnswers) {
  // Five megabytes: within what a reply may be, far more than a window should build.
  std::string huge = "{\"list\":[";
  // Each answer is 5000 bytes, so with 1000 questions the reply is about five megabytes.
  const std::string answer(5000, 'x');
  for (int i = 0; i < 1000; ++i) {
    huge += (i ? "," : "") + std::string("{\"title\":\"问题") + std::to_string(i) + "\",\"content\":\"" + answer + "\"}";
  }
  huge += "]}";
  // The first planned reply goes to the categories request, and the second answers the page 0
  // questions fetched on open.
  devportal::PlanQuestionReplies({{0, ""}, {200, huge}});
  OpenFeedback(0, 0);
  kit::test::RealDriver d(form_);
  // Only kMaxQuestionsShown of the 1000 questions become rows, and the 10-second bound allows time
  // to parse five megabytes.
  ASSERT_TRUE(d.WaitUntil([&] { return List(d, 0)->GetCount() == windows::kMaxQuestionsShown; }, 10000ms));
  d.Click(L"opt_question");
  d.Wheel(L"list_question_0", -5);
  // Checks that the window still paints after its rows are scrolled.
  d.ExpectShowsItsPaint();
  d.Click(L"closebtn");
  EXPECT_TRUE(d.WaitUntil([&] { return !IsOpen(); }));
}

}  // namespace
