#pragma once
// ui::RichEdit: editable text, one line or several. The text is kept with '\n' line breaks and handed out with
// "\r\n" (as the program's callers expect); lengths count UTF-16 units, so a character outside the BMP counts 2.
//
// Events: a text change after every edit (typed or committed characters, deletions, line breaks) and after every
// SetText, also one that does not change the text; none for pre-edit text of an input method, which is shown at the
// caret but is not part of the text. Return in a single-line edit raises the return event; in a multi-line edit
// with `wantreturn` it inserts a line break. A read-only edit ignores the user but still takes SetText.

#include <string>

#include "kit/ui/label.h"

namespace ui {

class RichEdit : public Label {
 public:
  RichEdit();
  std::wstring GetType() const override { return L"RichEdit"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  std::wstring GetText() const;
  // "\r\n", "\r" and "\n" are all line breaks.
  void SetText(const std::wstring& text);
  int GetTextLength() const;
  void SetPromptText(std::wstring text) { prompt_ = std::move(text); }
  const std::wstring& GetPromptText() const { return prompt_; }
  // The prompt shows only while the text is empty.
  bool IsPromptShown() const { return text_.empty() && preedit_.empty() && !prompt_.empty(); }
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool IsMultiLine() const { return multi_line_; }
  // Displayed lines at the current width, wrapping included; 1 for an empty text.
  int GetLineCount() const;

  // Selection in characters of the internal text (line breaks count 1); start == end is the caret.
  void SetSel(int start, int end);
  std::pair<int, int> GetSel() const { return {sel_start_, sel_end_}; }
  // Replaces the selection (or inserts at the caret) as the user would; raises a text change.
  void ReplaceSel(const std::wstring& text);

  // Input-method glue: pre-edit text shown at the caret, and a committed string inserted as one edit.
  void SetPreedit(std::wstring text);
  const std::wstring& GetPreedit() const { return preedit_; }
  void CommitText(const std::wstring& text);

  UiSize EstimateSize(UiSize available) override;
  void HandleEvent(EventArgs& event) override;
  bool IsInteractive() const override { return true; }

 protected:
  void PaintText(IRenderContext* context) override;

 private:
  static std::wstring Normalise(const std::wstring& text);
  bool EditByKey(UINT key);
  void Insert(const std::wstring& text);
  void EraseSelectionOr(int from, int to);
  void Changed();

  std::wstring text_;  // '\n' separated
  std::wstring prompt_;
  std::wstring preedit_;
  Color prompt_color_{0xff999999};
  int sel_start_ = 0;
  int sel_end_ = 0;
  bool read_only_ = false;
  bool multi_line_ = false;
  bool want_return_ = false;
};

}  // namespace ui
