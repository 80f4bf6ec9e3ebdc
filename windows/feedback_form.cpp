/*
 * Runs the feedback window: it fills the FAQ tab from background catalogue fetches, lets the user
 * pick a problem category and type a bounded draft, and sends that draft on one process-wide
 * upload thread. The fetches and the upload are given this window's handle, and their results come
 * back as window messages that HandleMessage routes to the On handlers. InitWindow must run before
 * any click, since it caches the controls the handlers use, bounds the edits, fills the contact
 * kinds and picks the first tab. Submit checks the draft, stores it in the client object, refuses
 * anything that would be cut or not fit, and disables the submit button until a failed send turns
 * it back on.
 */
#include "windows/feedback_form.h"

#include <cwchar>
#include <memory>
#include <utility>

#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "kit/comp/message_box.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/box.h"
#include "kit/ui/button.h"
#include "kit/ui/combo.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/list_box.h"
#include "kit/ui/list_container_element.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "service/feedback_upload.h"
#include "windows/feedback_draft.h"
#include "windows/question_catalogue.h"
#include "windows/question_item_ui.h"

namespace {

using foundation::GetProductSetting;
using foundation::ProductSetting;

constexpr wchar_t kCaption[] = L"澄川软件管家";
constexpr wchar_t kSendFailed[] = L"反馈提交失败，请检查网络连接后重试";
constexpr wchar_t kQuestionOptionPrefix[] = L"opt_question_";
constexpr wchar_t kQuestionPagePrefix[] = L"tab_question_page_";
constexpr wchar_t kQuestionListPrefix[] = L"list_question_";
// Each kind fits in four wide characters including the terminator; this order is the combo's
// order, so index 0 (QQ) is the default.
constexpr wchar_t kContactKinds[][4] = {L"QQ", L"电话", L"微信"};
constexpr int kContactItemHeight = 30;
// The problemtype value that preselects the upgrade option.
constexpr int kUpdateProblemType = 3;

// One upload for the whole process; each carries its own copy of the message, so a newer one never waits for it.
platform::ThreadHandle& UploadThread() {
  // A function-local static, created on first use and shared by every form in the process.
  static platform::ThreadHandle thread;
  return thread;
}

// The page of "opt_question_<n>"; -1 for any other name.
int QuestionPageOf(const std::wstring& name) {
  const std::wstring prefix = kQuestionOptionPrefix;
  // At least one character must follow the prefix, so the bare prefix gives -1.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int page = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    // The bound is checked before each digit is added, which keeps long digit runs from
    // overflowing: "opt_question_12" becomes 12 and fails the final check, "opt_question_123"
    // fails at its third digit, and "opt_question_05" gives 5.
    if (name[i] < L'0' || name[i] > L'9' || page >= FeedbackForm::kMaxCategories) return -1;
    page = page * 10 + (name[i] - L'0');
  }
  return page < FeedbackForm::kMaxCategories ? page : -1;
}

template <typename T>
T* Find(const ui::WindowImplBase& form, const std::wstring& name) {
  // Yields null when no control has the name or the control is of another type, so callers test
  // the result.
  return dynamic_cast<T*>(form.FindControl(name));
}

}  // namespace

FeedbackForm::~FeedbackForm() {
  // The fetches still running are forgotten: they post nothing once asked to stop.
  categoryFetch_.RequestStopAndClose();
  questionFetch_.RequestStopAndClose();
}

void FeedbackForm::InitWindow() {
  // Any earlier handle is stopped and released before the new fetch replaces it.
  categoryFetch_.RequestStopAndClose();
  categoryFetch_ = windows::StartFetchQuestionCategories(GetHWND());
  categoryLabel_.clear();
  contactKind_.clear();

  edit_content_ = Find<ui::RichEdit>(*this, L"edit_content");
  combo_type_ = Find<ui::Combo>(*this, L"combo_type");
  tab_feedback_ = Find<ui::TabBox>(*this, L"tab_feedback");
  tab_question_ = Find<ui::TabBox>(*this, L"tab_question");
  if (auto* root = GetRoot()) {
    // Clicks bubble up to the root, so this one handler sees clicks from every named control, and
    // OnClick dispatches by the sender's name.
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
  // The generic hint shows until ChooseCategory replaces it with the category's own prompt.
  if (edit_content_) edit_content_->SetPromptText(windows::DefaultFeedbackPrompt());
  BoundFields();
  if (auto* group = Find<ui::Button>(*this, L"btn_qqgroup")) {
    group->SetText(GetProductSetting(ProductSetting::FeedbackQqGroup));
  }
  FillContactKinds();
  // Runs last, because it selects through tab_feedback_, which is cached above.
  ChooseFirstTab();
}

void FeedbackForm::BoundFields() {
  for (const windows::FeedbackField& field : windows::kFeedbackFields) {
    auto* edit = Find<ui::RichEdit>(*this, field.edit);
    if (!edit) continue;
    edit->SetLimitText(field.FieldUnits());
    // field refers into kFeedbackFields, a constant array that outlives the form, so it is
    // captured by reference.
    edit->Attach(ui::kEventTextLimit, ToWeakCallback([this, &field](const ui::EventArgs&) {
                   // Said once the edit has finished taking what fitted: a message box runs a loop of its own.
                   const std::wstring message = windows::FeedbackFieldCutMessage(field);
                   nbase::MessageLoop* loop = nbase::MessageLoop::Current();
                   // Falls back to showing the message at once when there is no current loop or
                   // the post fails.
                   if (!loop || !loop->PostTask(ToWeakCallback([this, message] { ShowError(message); }))) {
                     ShowError(message);
                   }
                   return true;
                 }));
  }
}

void FeedbackForm::FillContactKinds() {
  // Without the combo the contact kind stays empty, and the composed contact then starts with
  // "[]".
  if (!combo_type_) return;
  for (const wchar_t* kind : kContactKinds) {
    auto item = std::make_unique<ui::ListContainerElement>();
    item->SetClass(L"listitem");
    item->SetFixedHeight(kContactItemHeight);
    item->SetBkColor(L"white");
    item->SetTextPadding(ui::UiMargin{6, 0, 6, 0});
    item->SetText(kind);
    // The unique_ptr guards the item only until it is handed to Add.
    combo_type_->Add(item.release());
  }
  // Selects QQ, the first kind.
  combo_type_->SelectItem(0);
}

void FeedbackForm::ChooseFirstTab() {
  // problemtype takes precedence over type: when both are set, the feedback tab opens.
  if (problemtype_ > 0) {
    // This only marks the option; chosenType_ stays 0 because ChooseCategory runs only on a click.
    if (problemtype_ == kUpdateProblemType) {
      if (auto* update = Find<ui::Option>(*this, L"opt_update")) update->Selected(true);
    }
    if (auto* feedback = Find<ui::Option>(*this, L"opt_feedback")) feedback->Selected(true);
    if (tab_feedback_) tab_feedback_->SelectItem(std::wstring(L"box_feedback"));
  } else if (type_ > 0) {
    if (tab_feedback_) tab_feedback_->SelectItem(std::wstring(L"box_question"));
    if (auto* question = Find<ui::Option>(*this, L"opt_question")) question->Selected(true);
  }
}

LRESULT FeedbackForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ZEDAROV_QUESTION_CATEGORIES:
      if (kit::HeapText reply = kit::TakeHeapText(wParam)) OnCategories(*reply);
      return 0;
    case WM_ZEDAROV_QUESTION_LIST:
      // lParam carries the page the fetch was started for, so a late reply fills its own category
      // even after the user has moved to another.
      if (kit::HeapText reply = kit::TakeHeapText(wParam)) OnQuestions(*reply, static_cast<int>(lParam));
      return 0;
    case WM_ZEDAROV_QUESTION_TOGGLED:
      // wParam identifies the clicked row by its address.
      OnQuestionToggled(wParam);
      return 0;
    case WM_ZEDAROV_FEEDBACK_SENT:
      OnFeedbackSent(wParam);
      return 0;
    default:
      return WindowImplBase::HandleMessage(message, wParam, lParam);
  }
}

void FeedbackForm::OnCategories(const std::wstring& reply) {
  const std::vector<windows::QuestionCategory> categories = windows::ParseQuestionCategories(reply);
  // Only the first kMaxCategories (10) categories get an option; a reply of 12 fills pages 0 to 9.
  for (std::size_t i = 0; i < categories.size() && i < static_cast<std::size_t>(kMaxCategories); ++i) {
    const int page = static_cast<int>(i);
    auto* option = Find<ui::Option>(*this, kQuestionOptionPrefix + std::to_wstring(page));
    // A missing option skips only its own category; later categories keep their pages.
    if (!option) continue;
    option->SetText(categories[i].name);
    option->SetDataID(std::to_wstring(categories[i].id));
    option->SetFadeVisible(true);
    // The caller's type page is fetched and selected at once; type 0 therefore fetches page 0 on
    // open, and a type of 10 or more fetches none.
    if (page == type_) {
      service::CClientService::Instance().SetQuestionCategoryId(categories[i].id);
      FetchQuestionsOf(page, categories[i].id);
      option->Selected(true);
      if (tab_question_) tab_question_->SelectItem(kQuestionPagePrefix + std::to_wstring(page));
    }
  }
}

void FeedbackForm::OnQuestions(const std::wstring& reply, int page) {
  ui::ListBox* list = QuestionList(page);
  if (!list) return;
  // The list is cleared first, so a repeated reply for a page replaces its rows instead of adding
  // to them.
  list->RemoveAll();
  const std::vector<windows::Question> questions = windows::ParseQuestions(reply);
  for (std::size_t i = 0; i < questions.size(); ++i) {
    // The argument is true only for the first row, which then starts expanded.
    auto row = std::make_unique<CQuestionItemUI>(i == 0);
    // If the row skin cannot be loaded, filling stops, the rows added so far stay, and the
    // unique_ptr deletes the unfilled row.
    if (!ui::GlobalManager::FillBoxWithCache(row.get(), CQuestionItemUI::kSkinFile)) return;
    row->InitItem(questions[i].title, questions[i].content);
    list->Add(row.release());
  }
}

void FeedbackForm::OnQuestionToggled(WPARAM row) {
  // Only the list on the FAQ page now shown is searched.
  ui::ListBox* list = tab_question_ ? QuestionList(tab_question_->GetCurSel()) : nullptr;
  if (!list) return;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    auto* item = dynamic_cast<CQuestionItemUI*>(list->GetItemAt(i));
    if (!item) continue;
    // Compared as a number only: a row that is not in the list is never touched.
    const bool clicked = reinterpret_cast<WPARAM>(item) == row;
    // The clicked row flips and every other row closes, so at most one row is open; a second click
    // on an open row closes it.
    item->SetExpanded(clicked && !item->IsExpanded());
  }
}

void FeedbackForm::OnFeedbackSent(WPARAM result) {
  // The upload posts a FeedbackResult as wParam; a value outside the enumeration falls to the
  // default and counts as not sent.
  switch (static_cast<service::FeedbackResult>(result)) {
    case service::FeedbackResult::kSent:
      // Success hides the form, shows the thanks and returns, so the submit button stays disabled.
      if (auto* content = FindControl(L"feedback_content")) content->SetFadeVisible(false);
      if (auto* success = FindControl(L"feedback_success")) success->SetFadeVisible(true);
      return;
    case service::FeedbackResult::kTooLong:
      ShowError(windows::kFeedbackTooLong);
      break;
    case service::FeedbackResult::kNotSent:
    default:
      ShowError(kSendFailed);
      break;
  }
  // Nothing went out: the texts are still there and the user may send them again.
  if (auto* submit = FindControl(L"btn_submit")) submit->SetEnabled(true);
}

bool FeedbackForm::OnClick(const ui::EventArgs& event) {
  // A click without a sender is consumed and ignored.
  if (!event.pSender) return true;
  const std::wstring& name = event.pSender->GetName();
  // Category options are matched first, then the fixed buttons, and last the numbered FAQ options
  // parsed by QuestionPageOf.
  if (windows::FindFeedbackCategory(name)) {
    ChooseCategory(name);
  } else if (name == L"btn_qqgroup") {
    platform::ShellExecute(L"open", GetProductSetting(ProductSetting::FeedbackQqGroupLink), L"", L"",
                           platform::SW_SHOWNORMAL);
  } else if (name == L"btn_close" || name == L"btn_ok") {
    Close(ui::kCloseByFrameButton);
  } else if (name == L"btn_submit") {
    Submit();
  } else if (name == L"opt_feedback") {
    if (tab_feedback_) tab_feedback_->SelectItem(std::wstring(L"box_feedback"));
  } else if (name == L"opt_question") {
    if (tab_feedback_) tab_feedback_->SelectItem(std::wstring(L"box_question"));
  } else if (const int page = QuestionPageOf(name); page >= 0) {
    OpenQuestionCategory(page);
  }
  return true;
}

void FeedbackForm::ChooseCategory(const std::wstring& optionName) {
  // Never null here, because OnClick calls this only for names that FindFeedbackCategory
  // recognizes.
  const windows::FeedbackCategory* category = windows::FindFeedbackCategory(optionName);
  chosenType_ = category->typeId;
  categoryLabel_ = category->label;
  if (edit_content_) {
    edit_content_->SetPromptText(
        windows::FeedbackPromptText(category->prompt, GetProductSetting(ProductSetting::CustomerServiceQq)));
    // Repainted so the new prompt shows at once while the edit is still empty.
    edit_content_->Invalidate();
  }
  // Only a category with asksSoftwareName (download and install) shows the name row; every other
  // category hides it.
  if (auto* name_row = FindControl(L"box_name")) name_row->SetFadeVisible(category->asksSoftwareName);
}

void FeedbackForm::OpenQuestionCategory(int page) {
  const std::wstring suffix = std::to_wstring(page);
  if (tab_question_) tab_question_->SelectItem(kQuestionPagePrefix + suffix);
  ui::ListBox* list = QuestionList(page);
  // A category already filled is not fetched again; one whose fetch failed or is still running is asked anew.
  if (!list || list->GetCount() > 0) return;
  auto* option = FindControl(kQuestionOptionPrefix + suffix);
  // The id comes from the option's data id, which OnCategories stored; an option that was never
  // filled parses to 0.
  const int categoryId = option ? static_cast<int>(std::wcstol(option->GetDataID().c_str(), nullptr, 10)) : 0;
  service::CClientService::Instance().SetQuestionCategoryId(categoryId);
  FetchQuestionsOf(page, categoryId);
}

void FeedbackForm::FetchQuestionsOf(int page, int categoryId) {
  // Starting a fetch stops the previous one first, so the form holds one question fetch at a time.
  questionFetch_.RequestStopAndClose();
  questionFetch_ = windows::StartFetchQuestions(GetHWND(), page, categoryId);
}

ui::ListBox* FeedbackForm::QuestionList(int page) const {
  // Pages outside 0 to 9 have no list.
  if (page < 0 || page >= kMaxCategories) return nullptr;
  return Find<ui::ListBox>(*this, kQuestionListPrefix + std::to_wstring(page));
}

void FeedbackForm::Submit() {
  windows::FeedbackDraft draft;
  // chosenType_ stays 0 until a category is clicked, so CheckFeedbackDraft then refuses with the
  // category message.
  draft.typeId = chosenType_;
  draft.categoryLabel = categoryLabel_;
  if (auto* name = Find<ui::RichEdit>(*this, L"edit_name")) draft.softwareName = name->GetText();
  if (edit_content_) draft.description = edit_content_->GetText();
  // The contact kind is the combo's visible text, for example 微信 after two downs from QQ.
  if (combo_type_) draft.contactKind = combo_type_->GetText();
  if (auto* contact = Find<ui::RichEdit>(*this, L"edit_contact")) draft.contact = contact->GetText();
  if (const std::wstring refusal = windows::CheckFeedbackDraft(draft); !refusal.empty()) {
    ShowError(refusal);
    return;
  }

  // Both texts are converted to the ANSI code page here, before the length checks against the
  // client object.
  service::FeedbackMessage message{draft.typeId,
                                   platform::text::WideToAnsi(windows::ComposeFeedbackContent(draft)),
                                   platform::text::WideToAnsi(windows::ComposeFeedbackContact(draft))};
  service::CClientService& client = service::CClientService::Instance();
  // The client object keeps at most a field's worth of each text: what it would cut, like what would not fit in
  // one request, is refused here instead of being sent cut or not at all.
  client.SetFeedback(message.typeId, message.content, message.contact);
  // A stored text that differs from the one passed in shows that the client object cut it; both
  // texts are compared, so a cut in either is caught.
  if (client.FeedbackContent() != message.content || client.FeedbackContact() != message.contact ||
      !service::FeedbackFits(client, message)) {
    ShowError(windows::kFeedbackTooLong);
    return;
  }
  // Disabled from here until a failed result turns it back on, so a second click cannot start a
  // second upload of the same draft.
  if (auto* submit = FindControl(L"btn_submit")) submit->SetEnabled(false);
  contactKind_ = draft.contactKind;
  UploadThread().Close();
  UploadThread() = service::StartFeedbackUpload(client, GetHWND());
}

void FeedbackForm::ShowError(const std::wstring& text) {
  // Every refusal and failure in the form goes through this one box, with the product name as its
  // caption.
  kit::MessageBox(GetHWND(), text, kCaption, MB_ICONERROR);
}
