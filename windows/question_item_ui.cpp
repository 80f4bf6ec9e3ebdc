/*
 * Builds and runs one FAQ row. InitItem binds the skin's controls by name, writes the question,
 * and sizes the answer edit before filling it, then shows the current state and wires the
 * handlers. A click only asks the hosting window to toggle; the window answers through
 * SetExpanded, which reapplies ShowState. Once the edit has laid out its text, its height is reset
 * from its own line count. Pointer enter, move and leave events stop here before the base element
 * sees them.
 */
#include "windows/question_item_ui.h"

#include "foundation/messages/window_messages.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/linear_box.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/window_impl_base.h"
#include "platform/text/text.h"

namespace {

constexpr int kUnitsPerAnswerLine = 30;
constexpr int kAnswerLineHeight = 20;
constexpr int kAnswerPadding = 20;
constexpr int kHeightPerDisplayedLine = 10;

}  // namespace

// Ceiling division: 61 units give (61 + 29) / 30 = 3 lines, so 3 * 20 + 20 = 80. Zero units give 0
// lines and only the 20 of padding.
int CQuestionItemUI::AnswerHeight(std::size_t units) {
  const std::size_t lines = (units + kUnitsPerAnswerLine - 1) / kUnitsPerAnswerLine;
  return static_cast<int>(lines) * kAnswerLineHeight + kAnswerPadding;
}

void CQuestionItemUI::InitItem(const std::wstring& title, const std::wstring& content) {
  // A control missing from the skin leaves its pointer null, and every use of these pointers below
  // checks for that first.
  vbox_answer_ = dynamic_cast<ui::VBox*>(FindSubControl(L"vbox_answer"));
  btn_question_ = dynamic_cast<ui::Button*>(FindSubControl(L"btn_question"));
  btn_state_ = dynamic_cast<ui::Button*>(FindSubControl(L"btn_state"));
  lbl_content_ = dynamic_cast<ui::RichEdit*>(FindSubControl(L"lbl_content"));
  if (btn_question_) btn_question_->SetText(L"Q:" + title);
  if (lbl_content_) {
    // The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    lbl_content_->SetFixedHeight(AnswerHeight(platform::text::Utf16Length(content)));
    // Placed at its own size before it takes the text: an edit never laid out would first fit a long answer into a
    // column one character wide, line by line.
    lbl_content_->SetPos({0, 0, lbl_content_->GetFixedWidth(), lbl_content_->GetFixedHeight()});
    lbl_content_->SetText(content);
  }
  ShowState();
  // Both the question and the marker get this one handler, so a click on either sends the same
  // toggle request.
  const auto onQuestion = ToWeakCallback([this](const ui::EventArgs& event) { return OnQuestionClick(event); });
  if (btn_question_) btn_question_->AttachClick(onQuestion);
  if (btn_state_) btn_state_->AttachClick(onQuestion);
  if (lbl_content_) {
    lbl_content_->AttachTextChange(
        ToWeakCallback([this](const ui::EventArgs& event) { return OnAnswerTextChange(event); }));
  }
}

void CQuestionItemUI::SetExpanded(bool expanded) {
  expanded_ = expanded;
  ShowState();
}

void CQuestionItemUI::ShowState() {
  if (vbox_answer_) vbox_answer_->SetFadeVisible(expanded_);
  if (btn_state_) btn_state_->SetClass(expanded_ ? L"lbl_open" : L"lbl_close");
}

bool CQuestionItemUI::OnQuestionClick(const ui::EventArgs& /*event*/) {
  auto* window = dynamic_cast<ui::WindowImplBase*>(GetWindow());
  if (window) {
    kit::SendMessage(window->GetHWND(), WM_ZEDAROV_QUESTION_TOGGLED, reinterpret_cast<WPARAM>(this), 0);
  }
  return false;
}

bool CQuestionItemUI::OnAnswerTextChange(const ui::EventArgs& /*event*/) {
  // This replaces the design estimate with 10 per line the edit actually displays: an answer shown
  // on 4 lines becomes 40 high.
  if (lbl_content_) lbl_content_->SetFixedHeight(kHeightPerDisplayedLine * lbl_content_->GetLineCount());
  return false;
}

void CQuestionItemUI::HandleEvent(ui::EventArgs& event) {
  // No hover look: the pointer entering, moving over or leaving the row changes nothing.
  switch (event.Type) {
    case ui::kEventMouseEnter:
    case ui::kEventMouseMove:
    case ui::kEventMouseLeave:
      return;
    default:
      // Every other event reaches the base list element unchanged.
      ListContainerElement::HandleEvent(event);
  }
}
