/*
 * Reads and fetches the feedback window's question catalogue. The Start functions run one fetch
 * each on a new thread: it posts to the question host with an empty body and hands the reply text,
 * or an empty one on failure, to the window in a posted heap text. Nothing is handed when a stop
 * was requested. The window later parses that text with ParseQuestionCategories or ParseQuestions.
 * Both read the reply's "list" through one shared reader that caps the entry count, and questions
 * also have their answers cut.
 */
#include "windows/question_catalogue.h"

#include <cstdint>
#include <utility>

#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/messages/window_messages.h"
#include "platform/text/text.h"
#include "service/webapi/web_api.h"
#include "software/soft_list_json.h"

namespace windows {
namespace {

using foundation::GetProductSetting;
using foundation::ProductSetting;

// The first `most` entries of the reply's "list" (array or object); none when the text is no JSON object with one.
template <typename Entry, typename Read>
std::vector<Entry> ReadList(const std::wstring& reply, std::size_t most, Read read) {
  std::vector<Entry> entries;
  VqJsonEx::Document document;
  // An empty reply, such as the one handed after a failed request, or text that does not parse,
  // gives an empty list.
  if (reply.empty() || !document.Parse(reply)) return entries;
  const VqJsonEx::Handle list = document.Find(L"list");
  const std::int32_t count = list.Count();
  // Reading stops after `most` entries even when the list holds more: with most 100, entries 101
  // and on are skipped.
  for (std::int32_t i = 0; i < count && entries.size() < most; ++i) {
    entries.push_back(read(software::ListItemAt(list, i)));
  }
  return entries;
}

// The text cut to at most `most` UTF-16 units, "…" included, without splitting a surrogate pair.
std::wstring CutAnswer(std::wstring text, std::size_t most) {
  // A text already within the limit comes back unchanged, with no ellipsis added.
  if (platform::text::Utf16Length(text) <= most) return text;
  std::size_t units = 1;  // the ellipsis
  std::size_t kept = 0;
  while (kept < text.size() && units + (text[kept] > 0xFFFF ? 2 : 1) <= most) units += text[kept++] > 0xFFFF ? 2 : 1;
  text.resize(kept);
  return text + L"\u2026";
}

std::wstring QuestionAddress(const std::wstring& pathAndQuery) {
  // The host comes from the product settings, so the same paths serve whichever host is
  // configured.
  return L"https://" + GetProductSetting(ProductSetting::QuestionHost) + pathAndQuery;
}

// The reply, or an empty text after a failure: the window learns either way.
std::wstring PostForReply(const std::wstring& address) {
  std::wstring reply;
  // Any partial text is dropped on failure, so the window only ever receives a full reply or an
  // empty one.
  if (!service::CWebApi::PostJson(address, L"", reply)) reply.clear();
  return reply;
}

void Hand(HWND form, UINT message, std::wstring reply, LPARAM lParam) {
  // A replaced fetch, or one whose window closed, is forgotten.
  if (platform::IsStopRequested()) return;
  kit::PostMessage(form, message, kit::MakeHeapText(std::move(reply)), lParam);
}

}  // namespace

std::vector<QuestionCategory> ParseQuestionCategories(const std::wstring& reply) {
  // SIZE_MAX leaves the category list uncapped; only questions are limited.
  return ReadList<QuestionCategory>(reply, SIZE_MAX, [](const VqJsonEx::Handle& entry) {
    return QuestionCategory{software::MemberText(entry, L"name"), software::MemberInt32(entry, L"id")};
  });
}

std::vector<Question> ParseQuestions(const std::wstring& reply) {
  // Each answer is cut as it is read, so a reply with one huge answer still yields at most 1000
  // units for it.
  return ReadList<Question>(reply, kMaxQuestionsShown, [](const VqJsonEx::Handle& entry) {
    return Question{software::MemberText(entry, L"title"),
                    CutAnswer(software::MemberText(entry, L"content"), kMaxAnswerUnits)};
  });
}

std::wstring QuestionCategoriesAddress() {
  return QuestionAddress(L"/norvasen/QuestionCatList.jhtml?siteId=" +
                         GetProductSetting(ProductSetting::QuestionSiteId));
}

std::wstring QuestionsAddress(int categoryId) {
  return QuestionAddress(L"/norvasen/getQuestionWithCat.jhtml?catId=" + std::to_wstring(categoryId));
}

void FetchQuestionCategories(HWND form) {
  Hand(form, WM_ZEDAROV_QUESTION_CATEGORIES, PostForReply(QuestionCategoriesAddress()), 0);
}

void FetchQuestions(HWND form, int page, int categoryId) {
  // The page asked for rides in lParam and comes back with the reply, so the window fills that
  // page even if the user has turned to another.
  Hand(form, WM_ZEDAROV_QUESTION_LIST, PostForReply(QuestionsAddress(categoryId)), static_cast<LPARAM>(page));
}

platform::ThreadHandle StartFetchQuestionCategories(HWND form) {
  // The handle is returned so the caller can ask this fetch to stop; form is captured by value
  // because the thread outlives this call.
  return platform::ThreadHandle::Create([form] { FetchQuestionCategories(form); });
}

platform::ThreadHandle StartFetchQuestions(HWND form, int page, int categoryId) {
  // Page and category are copied into the thread, so later changes by the caller do not affect
  // this request.
  return platform::ThreadHandle::Create([form, page, categoryId] { FetchQuestions(form, page, categoryId); });
}

}  // namespace windows
