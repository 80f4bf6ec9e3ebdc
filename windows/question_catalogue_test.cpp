// Reading the question catalogue's replies, whatever their shape.
#include "windows/question_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windows {

// These overloads sit in namespace windows so gtest finds them by argument lookup, and a failed
// comparison prints each category as its name and id and each question as its title.
void PrintTo(const QuestionCategory& c, std::ostream* os) { *os << ::testing::PrintToString(c.name) << "/" << c.id; }
void PrintTo(const Question& q, std::ostream* os) { *os << ::testing::PrintToString(q.title); }

namespace {

// The cases, as expected: a "list" array gives its entries in order, and a "list" object gives its
// members sorted by key ("a" before "b"). A name or id of the wrong type reads as empty or 0,
// while the id 4294967297 reads as 1. Every non-object entry still yields one default category,
// and any other shape or non-JSON text yields none.
TEST(QuestionCatalogueTest, CategoriesOfAnyShapeReadAsTheyCan) {
  const struct {
    const wchar_t* reply;
    std::vector<QuestionCategory> categories;
  } cases[] = {
      {LR"({"list":[{"name":"下载安装","id":101},{"name":"卸载","id":102}]})", {{L"下载安装", 101}, {L"卸载", 102}}},
      {LR"({"list":{"b":{"name":"二","id":2},"a":{"name":"一","id":1}}})", {{L"一", 1}, {L"二", 2}}},
      {LR"({"list":[{"name":7,"id":"101"},{"id":4294967297},{}]})", {{L"", 0}, {L"", 1}, {L"", 0}}},
      {LR"({"list":[1,"x",null]})", {{L"", 0}, {L"", 0}, {L"", 0}}},
      {LR"({"list":"x"})", {}},
      {LR"({"other":[]})", {}},
      {LR"([{"name":"a","id":1}])", {}},
      {L"", {}},
      {L"<html>502 Bad Gateway</html>", {}},
  };
  for (const auto& c : cases) {
    // The raw reply goes with each failure, so the failing case is named.
    EXPECT_EQ(ParseQuestionCategories(c.reply), c.categories) << ::testing::PrintToString(std::wstring(c.reply));
  }
}

TEST(QuestionCatalogueTest, QuestionsAreReadUpToTheShownMost) {
  EXPECT_EQ(ParseQuestions(LR"({"list":[{"title":"问","content":"答"},{"title":1,"content":["x"]}]})"),
            (std::vector<Question>{{L"问", L"答"}, {L"", L""}}));
  std::wstring many = L"{\"list\":[";
  // kMaxQuestionsShown + 50 entries titled q0, q1, … go in, and the last one kept must be
  // q(kMaxQuestionsShown - 1), so the leading entries are the ones kept.
  for (std::size_t i = 0; i < kMaxQuestionsShown + 50; ++i) {
    many += (i ? L"," : L"") + std::wstring(L"{\"title\":\"q") + std::to_wstring(i) + L"\",\"content\":\"a\"}";
  }
  many += L"]}";
  const std::vector<Question> questions = ParseQuestions(many);
  ASSERT_EQ(questions.size(), kMaxQuestionsShown);
  EXPECT_EQ(questions.back().title, L"q" + std::to_wstring(kMaxQuestionsShown - 1));
}

TEST(QuestionCatalogueTest, RunawayAnswersAreCutWithAnEllipsis) {
  const auto answerOf = [](const std::wstring& content) {
    return ParseQuestions(L"{\"list\":[{\"title\":\"t\",\"content\":\"" + content + L"\"}]}").at(0).content;
  };
  const std::wstring full(kMaxAnswerUnits, L'答');
  EXPECT_EQ(answerOf(full), full);
  // One unit over the limit costs two units, the overflow and the last 答, to make room for "…", so
  // the result is again kMaxAnswerUnits units long.
  EXPECT_EQ(answerOf(full + L"多"), std::wstring(kMaxAnswerUnits - 1, L'答') + L"…");
  // A character of two units is kept whole or not at all.
  const std::wstring wide = std::wstring(kMaxAnswerUnits - 2, L'答') + L"\U00020BB7\U00020BB7";
  // wide is kMaxAnswerUnits + 2 units. Cutting at kMaxAnswerUnits - 1 would keep half of the first
  // pair, so that half goes too, leaving kMaxAnswerUnits - 2 units before "…".
  EXPECT_EQ(answerOf(wide), std::wstring(kMaxAnswerUnits - 2, L'答') + L"…");
}

}  // namespace
}  // namespace windows
