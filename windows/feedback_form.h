#pragma once
// FeedbackForm: the window in which the user reports a problem ("问题反馈") or reads the frequently asked questions
// ("常见问题"). `type` > 0 opens the FAQ tab on that category (0-based); `problemtype` > 0 opens the feedback tab,
// and 3 marks "软件升级" there (the category still counts as not chosen until the user clicks one).
//
// How the main window opens it (from its menu, and from the page functions "feedbacktype" and "runapp"):
//
//   auto* form = new FeedbackForm(type, problemtype);        // the kit owns it once created
//   form->Create(main_hwnd, L"Feedback", WS_POPUP | WS_VISIBLE, 0);
//   form->CenterWindow();
//   form->ShowModalFake(main_hwnd);                          // the main window is disabled until the form closes
//   service::CClientService::Instance().ReportLog(6, 49, "点击反馈" in the ANSI code page);
//
// The categories and questions come from the question-catalogue service on short-lived threads (question_catalogue.h);
// each question reply fills the category it was asked for, and a category already filled is not fetched again. The
// feedback goes out through the client object's feedback upload. The success page shows only when the service
// took the message; a message too long for one request is refused before sending, and a send that failed says so.
// Either way the texts stay and the user may submit again. Closing the form asks its fetches to stop; an upload
// already started keeps going (it carries its own copy of the message), and its result then finds no window.

#include <string>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"
#include "platform/thread/thread_handle.h"

namespace ui {
class Combo;
class RichEdit;
class TabBox;
class ListBox;
}  // namespace ui

class FeedbackForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"Feedback";
  static constexpr int kMaxCategories = 10;

  FeedbackForm(int type, int problemtype) : type_(type), problemtype_(problemtype) {}
  ~FeedbackForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The chosen category's type id (0 before the user clicks one).
  int ChosenTypeId() const { return chosenType_; }

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"feedback_new.xml"; }
  void InitWindow() override;

 private:
  bool OnClick(const ui::EventArgs& event);
  void OnCategories(const std::wstring& reply);
  void OnQuestions(const std::wstring& reply, int page);
  void OnQuestionToggled(WPARAM row);
  void OnFeedbackSent(WPARAM result);

  void ChooseCategory(const std::wstring& optionName);
  void OpenQuestionCategory(int page);
  void FetchQuestionsOf(int page, int categoryId);
  void Submit();
  // The text fields take a bounded text; what a field leaves out of an input is said.
  void BoundFields();
  void FillContactKinds();
  void ChooseFirstTab();
  ui::ListBox* QuestionList(int page) const;
  void ShowError(const std::wstring& text);

  platform::ThreadHandle categoryFetch_;
  platform::ThreadHandle questionFetch_;
  ui::RichEdit* edit_content_ = nullptr;
  ui::Combo* combo_type_ = nullptr;
  ui::TabBox* tab_feedback_ = nullptr;
  ui::TabBox* tab_question_ = nullptr;
  std::wstring categoryLabel_;
  std::wstring contactKind_;
  int type_;
  int problemtype_;
  int chosenType_ = 0;
};
