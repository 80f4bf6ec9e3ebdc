#pragma once
// The feedback window's frequently asked questions, from the question-catalogue service: its categories, and the
// questions of one category. Each request runs on a short-lived thread of its own and hands the reply text to the
// window in a posted heap text, an empty text when the request failed; the question reply carries the page it was
// asked for in lParam, so it fills that page whatever page the user has turned to meanwhile. A fetch that was
// asked to stop (replaced, or its window closed) posts nothing. Nothing is ever killed: a stop request aborts the
// transfer in progress.
//
// Replies: {"list": [{"name": text, "id": integer}]} and {"list": [{"title": text, "content": text}]}. A list may
// also come as an object (its members in order); a member of another type reads as empty text or 0.

#include <string>
#include <vector>

#include "kit/win_defs.h"
#include "platform/thread/thread_handle.h"

namespace windows {

struct QuestionCategory {
  std::wstring name;
  int id = 0;
  friend bool operator==(const QuestionCategory&, const QuestionCategory&) = default;
};

struct Question {
  std::wstring title;
  std::wstring content;
  friend bool operator==(const Question&, const Question&) = default;
};

// A runaway reply cannot keep the window laying text out: at most this many questions of one category are shown,
// and an answer longer than kMaxAnswerUnits UTF-16 units is cut there and ends in "…". A real answer is a few
// lines.
inline constexpr std::size_t kMaxQuestionsShown = 100;
inline constexpr std::size_t kMaxAnswerUnits = 1000;

std::vector<QuestionCategory> ParseQuestionCategories(const std::wstring& reply);
// The first kMaxQuestionsShown questions, their answers cut to kMaxAnswerUnits.
std::vector<Question> ParseQuestions(const std::wstring& reply);

// "https://<question host>/norvasen/QuestionCatList.jhtml?siteId=<site id>"
std::wstring QuestionCategoriesAddress();
// "https://<question host>/norvasen/getQuestionWithCat.jhtml?catId=<id>"
std::wstring QuestionsAddress(int categoryId);

// Thread bodies: one request each, then WM_ZEDAROV_QUESTION_CATEGORIES (lParam 0) or WM_ZEDAROV_QUESTION_LIST
// (lParam the page) to the form.
void FetchQuestionCategories(HWND form);
void FetchQuestions(HWND form, int page, int categoryId);

platform::ThreadHandle StartFetchQuestionCategories(HWND form);
platform::ThreadHandle StartFetchQuestions(HWND form, int page, int categoryId);

}  // namespace windows
