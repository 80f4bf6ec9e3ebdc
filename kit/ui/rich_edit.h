#pragma once
// ui::RichEdit: editable text, one line or several. The text is kept with '\n' line breaks and handed out with
// "\r\n" (as the program's callers expect); lengths count UTF-16 units, so a character outside the BMP counts 2.
//
// Events: a text change after every edit (typed or committed characters, deletions, line breaks, cut, paste) and
// after every SetText, also one that does not change the text; none for pre-edit text of an input method, which
// is shown underlined at the caret but is not part of the text, and none for an edit that changed nothing. Return
// in a single-line edit raises the return event; in a multi-line edit with `wantreturn` it inserts a line break.
// A read-only edit ignores the user's edits (it still selects and copies) but takes SetText; neither it nor a
// disabled edit shows an input method's pre-edit text.
//
// Selection: an anchor and a caret (the end that moves). A press sets both, a drag or Shift+click moves the caret,
// a double click selects the word under the pointer; Shift with the arrows, Home/End and PageUp/PageDown extends.
// Whatever is typed, committed or pasted replaces the selection; Backspace and Delete delete it. Ctrl+A/C/X/V go
// through the kit's clipboard. A limit (`limittext`, UTF-16 units as GetTextLength counts them, a line break 2)
// cuts typed, committed and pasted text to what still fits, and the edit then raises kEventTextLimit (wParam: the
// characters left out), after the text change of what did fit; SetText is not limited. A paste into a single-line
// edit drops its line breaks.
//
// A multi-line edit moves by displayed lines: Up/Down (and PageUp/PageDown, by the edit's height) keep the caret's
// x position over a run of vertical moves, also through shorter lines; Up on the first line goes to the text's
// start, Down on the last to its end. Home/End go to the ends of the displayed line, so a wrapped line has two;
// End on a line that wraps puts the caret after its last character and shows it there, at the line's end, although
// the same index starts the next line.
//
// The caret is a one-pixel line in the text colour while the edit has focus and its window has the keyboard,
// blinking on a kit timer while the kit's animations run (not in test mode), so pictures of a focused edit are
// stable. A single line longer than the edit scrolls sideways, a multi-line text taller than the edit scrolls up
// and down, both to keep the caret in view after every edit and caret move; the wheel scrolls a multi-line edit
// (clamped to its text) without moving the caret. The selection stays highlighted while the edit or its window is
// not focused, so what a later Copy takes is still visible.
//
// The shown text is kept laid out block by block (EditTextLayout): an edit lays out the blocks it touched, a paint,
// a caret blink or a scroll only blocks it shows that were not kept, so a long text costs no more per keystroke than
// a short one.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/edit_text_layout.h"
#include "kit/ui/label.h"
#include "kit/ui/text_input_client.h"

namespace ui {

class RichEdit : public Label, public TextInputClient {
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
  // Most UTF-16 units the user may bring the text to; 0 is no limit.
  int GetLimitText() const { return limit_; }
  void SetLimitText(int limit) { limit_ = limit > 0 ? limit : 0; }
  // Displayed lines at the current width, wrapping included; 1 for an empty text.
  int GetLineCount() const;

  // Selection in characters of the internal text (line breaks count 1); start == end is the caret. SetSel puts
  // the anchor at start and the caret at end; a negative start is 0, a negative end or one past the text its end.
  void SetSel(int start, int end);
  std::pair<int, int> GetSel() const { return {std::min(anchor_, caret_), std::max(anchor_, caret_)}; }
  int GetCaretIndex() const { return caret_; }
  std::wstring GetSelText() const;
  // Replaces the selection (or inserts at the caret) as the user would; raises a text change.
  void ReplaceSel(const std::wstring& text);

  void SelectAll();
  void Copy();
  void Cut();
  void Paste();

  // Input-method glue (TextInputClient).
  void SetPreedit(std::wstring text) override;
  const std::wstring& GetPreedit() const { return preedit_; }
  void CommitText(const std::wstring& text) override;
  UiRect GetCaretRect() override;
  Surrounding GetSurroundingText() const override;
  bool DeleteSurrounding(int offset, int count) override;

  // Whether the caret is painted now: focused in a window that has the keyboard, editable, and in the visible half
  // of a blink.
  bool IsCaretShown() const;
  // The window gained or lost the keyboard while this edit is its focused control: the caret and its blink follow.
  void OnWindowKeyboardChanged();
  // Pixels of a multi-line text scrolled out above the edit.
  int GetScrollOffsetY() const { return scroll_y_; }

  UiSize EstimateSize(UiSize available) override;
  void SetPos(const UiRect& rect) override;
  void HandleEvent(EventArgs& event) override;
  bool IsInteractive() const override { return true; }

 protected:
  void PaintText(IRenderContext* context) override;

 private:
  // Where the shown text sits: the edit's rect less its padding, and its layout's origin in client pixels.
  struct TextFrame {
    UiRect inner;
    CPoint origin;
    std::uint32_t style = 0;
  };

  static std::wstring Normalise(const std::wstring& text);
  // The shown text (the text with the pre-edit at the caret) laid out as the edit shows it now.
  const EditTextLayout& Layout() const;
  // How the edit lays its text out: the wrap width (0: one line) and style.
  std::uint32_t LayoutStyle() const;
  TextFrame Frame() const;
  // Shown-text index of a text index, and back: the pre-edit stands at the caret, and the caret after it.
  std::size_t ToShown(int index) const;
  int FromShown(std::size_t index) const;
  std::size_t IndexAt(CPoint point) const;
  void PaintSelection(IRenderContext* context, const TextFrame& frame);
  void PaintPreeditUnderline(IRenderContext* context, const TextFrame& frame);
  void PaintCaret(IRenderContext* context, const TextFrame& frame);
  // Characters [start, start + count) of the text become `piece`; the kept layout follows.
  void ReplaceText(std::size_t start, std::size_t count, const std::wstring& piece);
  void ResetText(std::wstring text);

  bool EditByKey(UINT key);
  bool MoveByKey(UINT key, bool extend);
  // Up/Down, or with `page` PageUp/PageDown, of a multi-line edit; false (key not taken) in a single-line one.
  bool MoveVertically(bool down, bool page, bool extend);
  // First caret index of the displayed line holding the caret.
  int DisplayedLineStart() const;
  // Moves to the end of the displayed line holding the caret.
  void MoveToDisplayedLineEnd(bool extend);
  // The caret's rect in the shown text's own layout, `index` being its index there.
  UiRect CaretInLayout(std::size_t index) const;
  bool CommandByKey(UINT key);
  void OnPointer(EventArgs& event);
  void OnFocusChanged(bool focused);
  void OnWheel(int delta);
  bool WindowHasKeyboard() const;
  void OnKeyDown(EventArgs& event);
  void OnChar(EventArgs& event);
  void MoveCaret(int index, bool extend, bool at_wrapped_line_end = false);
  void SelectWordAt(int index);
  int LineStart(int index) const;
  int LineEnd(int index) const;
  // Cuts `piece` to what the limit leaves once the selection is gone.
  std::wstring FitToLimit(const std::wstring& piece) const;
  // The user's replacement of the selection; false (and no event) when nothing would change.
  bool InsertByUser(const std::wstring& piece);
  void Insert(const std::wstring& text);
  void EraseSelectionOr(int from, int to);
  void Changed();
  void OnPasted(std::wstring text);

  // A single line wider than the edit scrolls sideways, a taller text up and down, so the caret stays in view,
  // moving as little as it can.
  void KeepCaretInView();
  void KeepCaretInViewSideways();
  void KeepCaretInViewVertically();
  // The edit's rect less its padding: where the text shows.
  UiRect InnerRect() const;
  // After every caret move or text change: the caret in view, shown, and blinking afresh.
  void CaretMoved(bool at_wrapped_line_end = false);
  void RestartBlink();
  void ScheduleBlink(unsigned generation);

  std::wstring text_;  // '\n' separated
  std::wstring prompt_;
  std::wstring preedit_;
  // The shown text laid out, and where (and which) pre-edit text it holds.
  mutable EditTextLayout layout_;
  mutable std::wstring laid_preedit_;
  mutable std::size_t laid_preedit_at_ = 0;
  Color prompt_color_{0xff999999};
  int anchor_ = 0;
  int caret_ = 0;
  int limit_ = 0;
  bool read_only_ = false;
  bool multi_line_ = false;
  bool want_return_ = false;
  bool selecting_ = false;  // a press in the edit is being dragged
  bool caret_on_ = true;
  int scroll_x_ = 0;  // pixels of a single line hidden on the left
  int scroll_y_ = 0;  // pixels of a multi-line text hidden above
  // The x a run of Up/Down moves aims for (text layout pixels); any other caret move forgets it.
  std::optional<int> goal_x_;
  // The caret stands where a wrapped line ends rather than where the next one starts (End put it there).
  bool at_wrapped_line_end_ = false;
  unsigned blink_generation_ = 0;
};

}  // namespace ui
