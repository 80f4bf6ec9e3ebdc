// What the feedback form refuses, in which order, and the two texts it sends.
#include "windows/feedback_draft.h"

#include <gtest/gtest.h>

#include <string>

namespace windows {
namespace {

// A draft that passes every check: type 2, so every field is looked at.
FeedbackDraft Valid() {
  // The values follow FeedbackDraft's field order: type, label, name, description, contact kind,
  // contact.
  return {2, L"软件下载安装", L"钉钉", L"装不上", L"QQ", L"12345"};
}

// Each field is tried at exactly its limit and one past it, and cases with two faults show which
// check comes first.
TEST(FeedbackDraftTest, RefusesInTheFormsOrderAtEachLimit) {
  // U+20BB7 takes two UTF-16 units, as the edits count it.
  const std::wstring wide = L"\U00020BB7";
  // Each case edits a fresh valid draft and names the one refusal expected; an empty refusal means
  // the draft is accepted.
  const struct {
    const char* what;
    void (*edit)(FeedbackDraft&);
    const wchar_t* refusal;
  } cases[] = {
      {"valid", [](FeedbackDraft&) {}, L""},
      {"no category, everything else wrong too",
       [](FeedbackDraft& d) { d = FeedbackDraft{}; }, L"请选择问题标签"},
      {"empty name", [](FeedbackDraft& d) { d.softwareName.clear(); }, L"软件名称为空或超过100字数"},
      {"name of 100", [](FeedbackDraft& d) { d.softwareName = std::wstring(100, L'软'); }, L""},
      {"name of 101", [](FeedbackDraft& d) { d.softwareName = std::wstring(101, L'软'); }, L"软件名称为空或超过100字数"},
      {"name of 99 + a two-unit character",
       [](FeedbackDraft& d) { d.softwareName = std::wstring(99, L'a') + L"\U00020BB7"; }, L"软件名称为空或超过100字数"},
      {"name ignored for other types",
       [](FeedbackDraft& d) { d.typeId = 4, d.softwareName = std::wstring(300, L'x'); }, L""},
      {"name checked before the description",
       [](FeedbackDraft& d) { d.softwareName.clear(), d.description.clear(); }, L"软件名称为空或超过100字数"},
      {"empty description", [](FeedbackDraft& d) { d.description.clear(); }, L"内容为空或超过500字数"},
      {"description of 500", [](FeedbackDraft& d) { d.description = std::wstring(500, L'述'); }, L""},
      {"description of 501", [](FeedbackDraft& d) { d.description = std::wstring(501, L'述'); }, L"内容为空或超过500字数"},
      {"description of 249 lines: 498 + 249 line breaks of 2 units",
       [](FeedbackDraft& d) {
         // Each line is 3 units (a letter, CR and LF), so 249 lines make 747 units, past the limit
         // of 500.
         d.description.clear();
         for (int i = 0; i < 249; ++i) d.description += L"a\r\n";
       },
       L"内容为空或超过500字数"},
      {"description checked before the contact",
       [](FeedbackDraft& d) { d.description.clear(), d.contact.clear(); }, L"内容为空或超过500字数"},
      {"empty contact", [](FeedbackDraft& d) { d.contact.clear(); }, L"联系方式为空或超过100字数"},
      {"contact of 100", [](FeedbackDraft& d) { d.contact = std::wstring(100, L'1'); }, L""},
      {"contact of 101", [](FeedbackDraft& d) { d.contact = std::wstring(101, L'1'); }, L"联系方式为空或超过100字数"},
  };
  // Every case starts from Valid(), so each shows the effect of its own edit only; SCOPED_TRACE
  // names the failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FeedbackDraft draft = Valid();
    c.edit(draft);
    EXPECT_EQ(CheckFeedbackDraft(draft), c.refusal);
  }
}

TEST(FeedbackDraftTest, ComposesTheLabelTheNameForType2AndTheContactKind) {
  // Type 4 carries a name, which must not appear in the content.
  FeedbackDraft other{4, L"其它问题", L"ignored", L"abc", L"微信", L"x"};
  EXPECT_EQ(ComposeFeedbackContent(other), L"[其它问题]abc");
  EXPECT_EQ(ComposeFeedbackContact(other), L"[微信]x");

  // Type 2 puts the name part between the label and the description.
  FeedbackDraft install{2, L"软件下载安装", L"钉钉", L"安装卡在 90%", L"电话", L"13800000000"};
  EXPECT_EQ(ComposeFeedbackContent(install), L"[软件下载安装][软件名称：钉钉]安装卡在 90%");
  EXPECT_EQ(ComposeFeedbackContact(install), L"[电话]13800000000");
}

}  // namespace
}  // namespace windows
