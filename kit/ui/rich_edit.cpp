#include "kit/ui/rich_edit.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/global_manager.h"
#include "platform/text/text.h"

namespace ui {
namespace {

// Virtual-key codes of the editing keys.
constexpr UINT kKeyBack = 0x08;
constexpr UINT kKeyReturn = 0x0D;
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;
constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDelete = 0x2E;

}  // namespace

RichEdit::RichEdit() {
  SetWidth(Length::Stretch());
  SetHeight(Length::Stretch());
  SetKeyboardEnabled(true);
  SetCursorType(CursorType::kIBeam);
}

void RichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  auto flag = [&](bool& field) {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    field = v.value_or(false);
  };
  if (name == L"text") {
    text_ = Normalise(value);
    sel_start_ = sel_end_ = static_cast<int>(text_.size());
  } else if (name == L"prompttext") {
    prompt_ = value;
  } else if (name == L"promptcolor") {
    auto colour = GlobalManager::ParseColor(value);
    if (!colour) TraceBadValue(name, value);
    prompt_color_ = colour.value_or(Color{});
  } else if (name == L"readonly") {
    flag(read_only_);
  } else if (name == L"multiline") {
    flag(multi_line_);
    Label::SetAttribute(L"singleline", multi_line_ ? L"false" : L"true");
  } else if (name == L"wantreturn") {
    flag(want_return_);
  } else if (name == L"padding") {
    // The edit's padding is the inset of its text.
    Label::SetAttribute(L"textpadding", value);
  } else {
    Label::SetAttribute(name, value);
  }
}

std::wstring RichEdit::Normalise(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      result.push_back(L'\n');
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

std::wstring RichEdit::GetText() const {
  std::wstring result;
  result.reserve(text_.size());
  for (wchar_t c : text_) {
    if (c == L'\n') result += L"\r\n";
    else result.push_back(c);
  }
  return result;
}

void RichEdit::SetText(const std::wstring& text) {
  text_ = Normalise(text);
  if (!multi_line_) std::replace(text_.begin(), text_.end(), L'\n', L' ');
  sel_start_ = sel_end_ = static_cast<int>(text_.size());
  Changed();
}

int RichEdit::GetTextLength() const { return static_cast<int>(platform::text::Utf16Length(GetText())); }

int RichEdit::GetLineCount() const {
  if (text_.empty()) return 1;
  const UiMargin& inset = Text().GetPadding();
  int width = GetPos().Width() - inset.left - inset.right;
  std::uint32_t style = multi_line_ ? kTextWordWrap : kTextSingleLine;
  TextMetrics metrics = GlobalManager::GetTextMeasurer().MeasureText(text_, Text().GetFont(), std::max(1, width), style);
  return std::max(1, metrics.line_count);
}

void RichEdit::SetSel(int start, int end) {
  int size = static_cast<int>(text_.size());
  if (start < 0) start = 0;
  if (end < 0 || end > size) end = size;
  start = std::min(start, size);
  sel_start_ = std::min(start, end);
  sel_end_ = std::max(start, end);
}

void RichEdit::ReplaceSel(const std::wstring& text) { Insert(Normalise(text)); }

void RichEdit::SetPreedit(std::wstring text) {
  preedit_ = std::move(text);
  Invalidate();
}

void RichEdit::CommitText(const std::wstring& text) {
  preedit_.clear();
  if (read_only_ || !IsEnabled() || text.empty()) return;
  Insert(Normalise(text));
}

void RichEdit::Insert(const std::wstring& text) {
  std::wstring piece = text;
  if (!multi_line_) std::replace(piece.begin(), piece.end(), L'\n', L' ');
  text_.replace(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_end_ - sel_start_), piece);
  sel_start_ = sel_end_ = sel_start_ + static_cast<int>(piece.size());
  Changed();
}

void RichEdit::EraseSelectionOr(int from, int to) {
  if (sel_start_ == sel_end_) {
    from = std::clamp(from, 0, static_cast<int>(text_.size()));
    to = std::clamp(to, 0, static_cast<int>(text_.size()));
    if (from >= to) return;
    sel_start_ = from;
    sel_end_ = to;
  }
  Insert(L"");
}

void RichEdit::Changed() {
  NeedArrange();
  Invalidate();
  FireEvent(kEventTextChange);
}

bool RichEdit::EditByKey(UINT key) {
  const int size = static_cast<int>(text_.size());
  switch (key) {
    case kKeyLeft:
      // With a selection, the caret goes to its start; otherwise one character back.
      sel_start_ = sel_end_ = std::max(0, sel_start_ == sel_end_ ? sel_start_ - 1 : sel_start_);
      return true;
    case kKeyRight:
      sel_start_ = sel_end_ = std::min(size, sel_start_ == sel_end_ ? sel_end_ + 1 : sel_end_);
      return true;
    case kKeyHome: sel_start_ = sel_end_ = 0; return true;
    case kKeyEnd: sel_start_ = sel_end_ = size; return true;
    default: break;
  }
  if (read_only_) return false;
  switch (key) {
    case kKeyBack: EraseSelectionOr(sel_start_ - 1, sel_start_); return true;
    case kKeyDelete: EraseSelectionOr(sel_end_, sel_end_ + 1); return true;
    default: return false;
  }
}

void RichEdit::HandleEvent(EventArgs& event) {
  if (!IsEnabled()) return Label::HandleEvent(event);
  auto alive = GetWeakFlag();
  if (event.Type == kEventKeyDown && event.wParam == kKeyReturn) {
    Label::HandleEvent(event);
    if (alive.expired()) return;
    if (multi_line_ && want_return_) {
      if (!read_only_) Insert(L"\n");
    } else {
      FireEvent(kEventReturn);
    }
    return;
  }
  if (event.Type == kEventKeyDown) {
    EditByKey(static_cast<UINT>(event.wParam));
    if (alive.expired()) return;
  } else if (event.Type == kEventChar && event.chKey >= 0x20 && event.chKey != 0x7f && !read_only_) {
    Label::HandleEvent(event);
    if (!alive.expired()) Insert(std::wstring(1, event.chKey));
    return;
  }
  Label::HandleEvent(event);
}

UiSize RichEdit::EstimateSize(UiSize available) {
  const UiMargin& inset = Text().GetPadding();
  std::uint32_t style = multi_line_ ? kTextWordWrap : kTextSingleLine;
  int wrap = multi_line_ ? std::max(1, available.cx - inset.left - inset.right) : 0;
  // An empty edit is one line high.
  TextMetrics metrics =
      GlobalManager::GetTextMeasurer().MeasureText(text_.empty() ? L" " : text_, Text().GetFont(), wrap, style);
  return {metrics.width + inset.left + inset.right, metrics.height + inset.top + inset.bottom};
}

void RichEdit::PaintText(IRenderContext* context) {
  const UiMargin& inset = Text().GetPadding();
  UiRect pos = GetPos();
  UiRect inner{pos.left + inset.left, pos.top + inset.top, pos.right - inset.right, pos.bottom - inset.bottom};
  if (inner.IsEmpty()) return;
  std::uint32_t style = Text().GetStyle();
  if (IsPromptShown()) {
    context->DrawText(prompt_, inner, Text().GetFont(), prompt_color_, style);
    return;
  }
  std::wstring shown = text_;
  shown.insert(static_cast<size_t>(sel_end_), preedit_);
  context->DrawText(shown, inner, Text().GetFont(), CurrentTextColor(), style);
}

}  // namespace ui
