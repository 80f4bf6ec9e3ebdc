#pragma once
// CQuestionItemUI: one row of a question list on the feedback window's FAQ tab: the line "Q:" + title with an
// open/close marker, and under it the answer, shown only while the row is expanded. A click on the question or the
// marker sends WM_ZEDAROV_QUESTION_TOGGLED (this row, 0) to the window holding the row, which toggles it and
// collapses the others; the row never changes its own state. The row shows no hover look.
//
// The creator builds it from "cef/question_item.xml" with ui::GlobalManager::FillBoxWithCache, calls InitItem and
// adds it to the list, which owns it from then on.

#include <string>

#include "kit/ui/list_container_element.h"

namespace ui {
class Button;
class RichEdit;
class VBox;
}  // namespace ui

class CQuestionItemUI : public ui::ListContainerElement {
 public:
  static constexpr wchar_t kSkinFile[] = L"cef/question_item.xml";

  // The first row of a list starts expanded, the others collapsed.
  explicit CQuestionItemUI(bool expanded) : expanded_(expanded) {}

  void InitItem(const std::wstring& title, const std::wstring& content);
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return expanded_; }

  // Design height of an answer of `units` UTF-16 units: 20 per started 30 units, plus 20.
  static int AnswerHeight(std::size_t units);

  void HandleEvent(ui::EventArgs& event) override;

 private:
  bool OnQuestionClick(const ui::EventArgs& event);
  bool OnAnswerTextChange(const ui::EventArgs& event);
  void ShowState();

  bool expanded_;
  ui::VBox* vbox_answer_ = nullptr;
  ui::Button* btn_question_ = nullptr;
  ui::Button* btn_state_ = nullptr;
  ui::RichEdit* lbl_content_ = nullptr;
};
