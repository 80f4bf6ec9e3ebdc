#include "kit/ui/rich_edit.h"

#include <algorithm>
#include <chrono>

#include "kit/nbase/message_loop.h"
#include "kit/ui/attribute_parsers.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/modifier_keys.h"
#include "kit/ui/window.h"
#include "platform/text/text.h"

namespace ui {
namespace {

// Virtual-key codes of the editing keys.
constexpr UINT kKeyBack = 0x08;
constexpr UINT kKeyReturn = 0x0D;
constexpr UINT kKeyPageUp = 0x21;
constexpr UINT kKeyPageDown = 0x22;
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;
constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDown = 0x28;
constexpr UINT kKeyDelete = 0x2E;
constexpr UINT kKeyA = 0x41;
constexpr UINT kKeyC = 0x43;
constexpr UINT kKeyV = 0x56;
constexpr UINT kKeyX = 0x58;

constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(530);
constexpr Color kSelectionColor{0xffb5d5ff};
// One wheel notch (kWheelNotch of delta) scrolls a multi-line edit by this many lines.
constexpr int kWheelNotch = 120;
constexpr int kWheelLines = 3;
// Beyond either end of any displayed line, for finding a line's first and last caret position.
constexpr int kFarOutside = 1 << 16;
// Characters either side of the caret an input method is shown: enough for any reconversion, bounded for long texts.
constexpr std::size_t kSurroundingReach = 256;

// As GetTextLength counts: a line break is handed out as "\r\n", two units.
int Utf16Units(wchar_t c) { return c == L'\n' || static_cast<std::uint32_t>(c) > 0xffff ? 2 : 1; }

int Utf16Units(const std::wstring& text, std::size_t from, std::size_t to) {
  int units = 0;
  for (std::size_t i = from; i < to && i < text.size(); ++i) units += Utf16Units(text[i]);
  return units;
}

bool IsWordCharacter(wchar_t c) {
  if (c == L'_' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) return true;
  // Anything outside ASCII that is not a space or CJK punctuation belongs to a word.
  return c > 0x7f && c != 0x3000 && !(c >= 0x3001 && c <= 0x303f) && !(c >= 0xff01 && c <= 0xff0f);
}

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
    ResetText(Normalise(value));
    anchor_ = caret_ = static_cast<int>(text_.size());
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
  } else if (name == L"limittext" || name == L"maxchar") {
    auto v = attr::ParseInt(value);
    if (!v || *v < 0) TraceBadValue(name, value);
    SetLimitText(v.value_or(0));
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
  std::wstring normal = Normalise(text);
  if (!multi_line_) std::replace(normal.begin(), normal.end(), L'\n', L' ');
  ResetText(std::move(normal));
  anchor_ = caret_ = static_cast<int>(text_.size());
  CaretMoved();
  Changed();
}

int RichEdit::GetTextLength() const { return static_cast<int>(platform::text::Utf16Length(GetText())); }

int RichEdit::GetLineCount() const { return std::max(1, Layout().Metrics().line_count); }

void RichEdit::SetSel(int start, int end) {
  const int size = static_cast<int>(text_.size());
  if (start < 0) start = 0;
  if (end < 0 || end > size) end = size;
  anchor_ = std::min(start, size);
  caret_ = end;
  CaretMoved();
  Invalidate();
}

std::wstring RichEdit::GetSelText() const {
  auto [start, end] = GetSel();
  return text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void RichEdit::ReplaceSel(const std::wstring& text) { InsertByUser(Normalise(text)); }

void RichEdit::SelectAll() { SetSel(0, -1); }

void RichEdit::Copy() {
  if (anchor_ != caret_) Clipboard::Current().SetText(GetSelText());
}

void RichEdit::Cut() {
  if (read_only_ || anchor_ == caret_) return;
  Copy();
  Insert(L"");
}

void RichEdit::Paste() {
  if (read_only_) return;
  // The clipboard may answer later (another program owns it); by then the edit may be gone.
  Clipboard::Current().RequestText(ToWeakCallback([this](std::optional<std::wstring> text) {
    if (text) OnPasted(std::move(*text));
  }));
}

void RichEdit::OnPasted(std::wstring text) {
  if (read_only_ || !IsEnabled()) return;
  text = Normalise(text);
  if (!multi_line_) std::erase(text, L'\n');
  InsertByUser(text);
}

void RichEdit::SetPreedit(std::wstring text) {
  // An edit that takes no typing shows no composition either: it would look typed and then vanish on commit.
  if (read_only_ || !IsEnabled()) text.clear();
  preedit_ = std::move(text);
  CaretMoved();
  Invalidate();
}

void RichEdit::CommitText(const std::wstring& text) {
  preedit_.clear();
  CaretMoved();
  Invalidate();
  if (read_only_ || !IsEnabled() || text.empty()) return;
  InsertByUser(Normalise(text));
}

RichEdit::Surrounding RichEdit::GetSurroundingText() const {
  const auto caret = static_cast<std::size_t>(caret_);
  const std::size_t from = caret > kSurroundingReach ? caret - kSurroundingReach : 0;
  const std::size_t to = std::min(text_.size(), caret + kSurroundingReach);
  return {text_.substr(from, to - from), caret - from};
}

bool RichEdit::DeleteSurrounding(int offset, int count) {
  if (read_only_ || !IsEnabled()) return false;
  const long size = static_cast<long>(text_.size());
  const long from = std::clamp(static_cast<long>(caret_) + offset, 0L, size);
  const long to = std::clamp(from + std::max(0, count), 0L, size);
  if (from == to) return true;
  anchor_ = static_cast<int>(from);
  caret_ = static_cast<int>(to);
  Insert(L"");
  return true;
}

std::wstring RichEdit::FitToLimit(const std::wstring& piece) const {
  if (limit_ <= 0) return piece;
  auto [start, end] = GetSel();
  const int kept = Utf16Units(text_, 0, text_.size()) - Utf16Units(text_, static_cast<size_t>(start),
                                                                     static_cast<size_t>(end));
  int room = limit_ - kept;
  // Counted as it will be stored: a single-line edit turns line breaks into spaces.
  std::wstring stored = piece;
  if (!multi_line_) std::replace(stored.begin(), stored.end(), L'\n', L' ');
  std::size_t fits = 0;
  // Whole characters only: a pair of UTF-16 units, or a line break, is never split.
  while (fits < stored.size() && room >= Utf16Units(stored[fits])) room -= Utf16Units(stored[fits++]);
  return stored.substr(0, fits);
}

bool RichEdit::InsertByUser(const std::wstring& piece) {
  std::wstring fitted = FitToLimit(piece);
  const bool cut = fitted.size() < piece.size();
  bool changed = false;
  auto alive = GetWeakFlag();
  if (!fitted.empty() || anchor_ != caret_) {
    Insert(fitted);
    changed = true;
  }
  if (cut && !alive.expired()) FireEvent(kEventTextLimit, piece.size() - fitted.size());
  return changed;
}

void RichEdit::Insert(const std::wstring& text) {
  std::wstring piece = text;
  if (!multi_line_) std::replace(piece.begin(), piece.end(), L'\n', L' ');
  auto [start, end] = GetSel();
  ReplaceText(static_cast<size_t>(start), static_cast<size_t>(end - start), piece);
  anchor_ = caret_ = start + static_cast<int>(piece.size());
  CaretMoved();
  Changed();
}

void RichEdit::EraseSelectionOr(int from, int to) {
  if (anchor_ == caret_) {
    from = std::clamp(from, 0, static_cast<int>(text_.size()));
    to = std::clamp(to, 0, static_cast<int>(text_.size()));
    if (from >= to) return;
    anchor_ = from;
    caret_ = to;
  }
  Insert(L"");
}

void RichEdit::ReplaceText(std::size_t start, std::size_t count, const std::wstring& piece) {
  // The pre-edit leaves the layout first: it stands at the caret, which the edit is about to move.
  Layout();
  layout_.Replace(laid_preedit_at_, laid_preedit_.size(), L"");
  laid_preedit_.clear();
  text_.replace(start, count, piece);
  layout_.Replace(start, count, piece);
}

void RichEdit::ResetText(std::wstring text) {
  text_ = std::move(text);
  layout_.SetText(text_);
  laid_preedit_.clear();
}

void RichEdit::Changed() {
  NeedArrange();
  Invalidate();
  FireEvent(kEventTextChange);
}

int RichEdit::LineStart(int index) const {
  if (index <= 0) return 0;
  size_t at = text_.rfind(L'\n', static_cast<size_t>(index - 1));
  return at == std::wstring::npos ? 0 : static_cast<int>(at) + 1;
}

int RichEdit::LineEnd(int index) const {
  size_t at = text_.find(L'\n', static_cast<size_t>(std::max(0, index)));
  return at == std::wstring::npos ? static_cast<int>(text_.size()) : static_cast<int>(at);
}

void RichEdit::MoveCaret(int index, bool extend, bool at_wrapped_line_end) {
  caret_ = std::clamp(index, 0, static_cast<int>(text_.size()));
  if (!extend) anchor_ = caret_;
  CaretMoved(at_wrapped_line_end);
  Invalidate();
}

bool RichEdit::MoveByKey(UINT key, bool extend) {
  const bool collapsed = anchor_ == caret_;
  auto [start, end] = GetSel();
  switch (key) {
    // Without Shift, an arrow over a selection lands on the selection's side.
    case kKeyLeft: MoveCaret(extend ? caret_ - 1 : (collapsed ? caret_ - 1 : start), extend); return true;
    case kKeyRight: MoveCaret(extend ? caret_ + 1 : (collapsed ? caret_ + 1 : end), extend); return true;
    case kKeyHome: MoveCaret(DisplayedLineStart(), extend); return true;
    case kKeyEnd: MoveToDisplayedLineEnd(extend); return true;
    case kKeyUp:
    case kKeyDown: return MoveVertically(key == kKeyDown, false, extend);
    case kKeyPageUp:
    case kKeyPageDown: return MoveVertically(key == kKeyPageDown, true, extend);
    default: return false;
  }
}

int RichEdit::DisplayedLineStart() const {
  if (!multi_line_) return LineStart(caret_);
  const UiRect caret = CaretInLayout(ToShown(caret_));
  return FromShown(Layout().IndexAtPoint({-kFarOutside, (caret.top + caret.bottom) / 2}));
}

void RichEdit::MoveToDisplayedLineEnd(bool extend) {
  if (!multi_line_) return MoveCaret(LineEnd(caret_), extend);
  const UiRect caret = CaretInLayout(ToShown(caret_));
  const EditTextLayout::LineEnd end = Layout().DisplayedLineEnd((caret.top + caret.bottom) / 2);
  MoveCaret(FromShown(end.index), extend, end.at_line_end);
}

UiRect RichEdit::CaretInLayout(std::size_t index) const {
  if (at_wrapped_line_end_) return Layout().CaretAtLineEnd(index);
  return Layout().CaretRect(index);
}

bool RichEdit::MoveVertically(bool down, bool page, bool extend) {
  if (!multi_line_) return false;
  const EditTextLayout& layout = Layout();
  const UiRect caret = CaretInLayout(ToShown(caret_));
  const int x = goal_x_.value_or(caret.left);
  const int line = std::max(1, caret.Height());
  const int step = page ? std::max(line, InnerRect().Height()) : line;
  const int y = caret.top + line / 2 + (down ? step : -step);
  int target = 0;
  if (y >= layout.Metrics().height) {
    target = static_cast<int>(text_.size());
  } else if (y >= 0) {
    target = FromShown(layout.IndexAtPoint({x, y}));
  }
  MoveCaret(target, extend);
  goal_x_ = x;
  return true;
}

bool RichEdit::CommandByKey(UINT key) {
  switch (key) {
    case kKeyA: SelectAll(); return true;
    case kKeyC: Copy(); return true;
    case kKeyX: Cut(); return true;
    case kKeyV: Paste(); return true;
    default: return false;
  }
}

bool RichEdit::EditByKey(UINT key) {
  if (ModifierKeys::IsHeld(kModifierControl) && CommandByKey(key)) return true;
  if (MoveByKey(key, ModifierKeys::IsHeld(kModifierShift))) return true;
  if (read_only_) return false;
  switch (key) {
    case kKeyBack: EraseSelectionOr(caret_ - 1, caret_); return true;
    case kKeyDelete: EraseSelectionOr(caret_, caret_ + 1); return true;
    default: return false;
  }
}

void RichEdit::SelectWordAt(int index) {
  const int size = static_cast<int>(text_.size());
  int start = std::clamp(index, 0, size);
  int end = start;
  // A point on a word's right edge still means that word.
  if ((end == size || !IsWordCharacter(text_[static_cast<size_t>(end)])) && start > 0 &&
      IsWordCharacter(text_[static_cast<size_t>(start - 1)])) {
    --start;
  }
  if (start < size && IsWordCharacter(text_[static_cast<size_t>(start)])) {
    while (start > 0 && IsWordCharacter(text_[static_cast<size_t>(start - 1)])) --start;
    end = start;
    while (end < size && IsWordCharacter(text_[static_cast<size_t>(end)])) ++end;
  }
  anchor_ = start;
  MoveCaret(end, true);
}

void RichEdit::OnPointer(EventArgs& event) {
  switch (event.Type) {
    case kEventMouseButtonDown:
      selecting_ = true;
      MoveCaret(static_cast<int>(IndexAt(event.ptMouse)), ModifierKeys::IsHeld(kModifierShift));
      break;
    case kEventMouseMove:
      if (selecting_) MoveCaret(static_cast<int>(IndexAt(event.ptMouse)), true);
      break;
    case kEventMouseButtonUp:
      selecting_ = false;
      break;
    case kEventMouseDoubleClick:
      SelectWordAt(static_cast<int>(IndexAt(event.ptMouse)));
      break;
    default:
      break;
  }
}

void RichEdit::HandleEvent(EventArgs& event) {
  // Reading a long text needs no edits: a disabled or read-only edit scrolls too.
  if (event.Type == kEventMouseWheel) OnWheel(static_cast<int>(static_cast<std::intptr_t>(event.wParam)));
  if (!IsEnabled()) return Label::HandleEvent(event);
  switch (event.Type) {
    case kEventSetFocus:
    case kEventKillFocus:
      OnFocusChanged(event.Type == kEventSetFocus);
      break;
    case kEventMouseButtonDown:
    case kEventMouseMove:
    case kEventMouseButtonUp:
    case kEventMouseDoubleClick:
      OnPointer(event);
      break;
    case kEventKeyDown:
      return OnKeyDown(event);
    case kEventChar:
      return OnChar(event);
    default:
      break;
  }
  Label::HandleEvent(event);
}

void RichEdit::OnWheel(int delta) {
  if (!multi_line_ || delta == 0) return;
  const int room = InnerRect().Height();
  const int height = Layout().Metrics().height;
  if (room <= 0 || height <= room) return;
  const int line = GlobalManager::GetTextMeasurer().MeasureText(L" ", Text().GetFont(), 0, kTextSingleLine).height;
  const long long step = static_cast<long long>(line) * kWheelLines * delta / kWheelNotch;
  scroll_y_ = static_cast<int>(std::clamp<long long>(scroll_y_ - step, 0, height - room));
  Invalidate();
}

void RichEdit::OnWindowKeyboardChanged() {
  RestartBlink();
  Invalidate();
}

bool RichEdit::WindowHasKeyboard() const {
  const Window* window = GetWindow();
  return !window || window->HasKeyboard();
}

void RichEdit::OnFocusChanged(bool focused) {
  // What was being composed stays with the input method, which the host resets.
  if (!focused) preedit_.clear();
  selecting_ = false;
  CaretMoved();
  Invalidate();
}

// Editing keys act before the handlers see them; Return goes to the handlers first (a form may close on it).
void RichEdit::OnKeyDown(EventArgs& event) {
  auto alive = GetWeakFlag();
  if (event.wParam != kKeyReturn) {
    EditByKey(static_cast<UINT>(event.wParam));
    if (!alive.expired()) Label::HandleEvent(event);
    return;
  }
  Label::HandleEvent(event);
  if (alive.expired()) return;
  if (multi_line_ && want_return_) {
    if (!read_only_) InsertByUser(L"\n");
  } else {
    FireEvent(kEventReturn);
  }
}

void RichEdit::OnChar(EventArgs& event) {
  auto alive = GetWeakFlag();
  Label::HandleEvent(event);
  if (alive.expired() || read_only_ || event.chKey < 0x20 || event.chKey == 0x7f) return;
  InsertByUser(std::wstring(1, event.chKey));
}

bool RichEdit::IsCaretShown() const {
  return caret_on_ && IsFocused() && WindowHasKeyboard() && IsEnabled() && !read_only_;
}

void RichEdit::CaretMoved(bool at_wrapped_line_end) {
  goal_x_.reset();
  at_wrapped_line_end_ = at_wrapped_line_end;
  KeepCaretInView();
  RestartBlink();
}

UiRect RichEdit::InnerRect() const {
  const UiMargin& inset = Text().GetPadding();
  const UiRect pos = GetPos();
  return {pos.left + inset.left, pos.top + inset.top, pos.right - inset.right, pos.bottom - inset.bottom};
}

void RichEdit::KeepCaretInView() {
  KeepCaretInViewSideways();
  KeepCaretInViewVertically();
}

void RichEdit::KeepCaretInViewVertically() {
  const UiRect inner = InnerRect();
  const int room = inner.Height();
  // Nothing is laid out before the edit has a place: a text would be wrapped a character to a line.
  const int height = multi_line_ && room > 0 && inner.Width() > 0 ? Layout().Metrics().height : 0;
  if (height <= room) {
    scroll_y_ = 0;
    return;
  }
  const UiRect caret = CaretInLayout(ToShown(caret_));
  // A caret taller than the edit shows its top.
  scroll_y_ = std::min(std::max(scroll_y_, caret.bottom - room), caret.top);
  // Never scrolled past the text's end: a shrinking text slides back down.
  scroll_y_ = std::clamp(scroll_y_, 0, height - room);
}

void RichEdit::KeepCaretInViewSideways() {
  const int width = InnerRect().Width();
  if (multi_line_ || width <= 0) {
    scroll_x_ = 0;
    return;
  }
  const int text_width = Layout().Metrics().width;
  if (text_width + 1 <= width) {
    scroll_x_ = 0;
    return;
  }
  const int caret = Layout().CaretRect(ToShown(caret_)).left;
  scroll_x_ = std::clamp(scroll_x_, caret - width + 1, caret);
  // Never scrolled past the line's end: a shrinking text slides back in.
  scroll_x_ = std::clamp(scroll_x_, 0, text_width + 1 - width);
}

void RichEdit::SetPos(const UiRect& rect) {
  const bool moved = rect != GetPos();
  Label::SetPos(rect);
  // Every arrange of the window lands here; only a new size may change what shows, and a view the wheel scrolled
  // away from the caret stays where it is until the caret moves or the text changes.
  if (moved) KeepCaretInView();
}

void RichEdit::RestartBlink() {
  caret_on_ = true;
  ++blink_generation_;
  // Blinking goes with the kit's other animations: off in test mode, so pictures of a focused edit are stable.
  if (!IsFocused() || !WindowHasKeyboard() || !AnimationsRun()) return;
  ScheduleBlink(blink_generation_);
}

void RichEdit::ScheduleBlink(unsigned generation) {
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  if (!loop) return;
  loop->PostDelayedTask(ToWeakCallback([this, generation] {
                          // A caret move or a focus or keyboard change since then started a new blink of its own.
                          if (generation != blink_generation_ || !IsFocused()) return;
                          caret_on_ = !caret_on_;
                          Invalidate();
                          ScheduleBlink(generation);
                        }),
                        kBlinkHalfPeriod);
}

std::uint32_t RichEdit::LayoutStyle() const {
  std::uint32_t style = Text().GetStyle();
  // Lines of a multi-line edit (and its prompt) run down from its top, however tall the edit is.
  if (multi_line_) style &= ~static_cast<std::uint32_t>(kTextVCenter | kTextBottom);
  return style;
}

const EditTextLayout& RichEdit::Layout() const {
  const std::uint32_t style = LayoutStyle();
  layout_.SetFormat(Text().GetFont(), (style & kTextSingleLine) ? 0 : std::max(1, InnerRect().Width()), style);
  const auto caret = static_cast<std::size_t>(caret_);
  if (laid_preedit_at_ != caret || laid_preedit_ != preedit_) {
    layout_.Replace(laid_preedit_at_, laid_preedit_.size(), L"");
    layout_.Replace(caret, 0, preedit_);
    laid_preedit_ = preedit_;
    laid_preedit_at_ = caret;
  }
  return layout_;
}

std::size_t RichEdit::ToShown(int index) const {
  const auto at = static_cast<std::size_t>(std::max(0, index));
  return index < caret_ ? at : at + preedit_.size();
}

int RichEdit::FromShown(std::size_t index) const {
  const auto caret = static_cast<std::size_t>(caret_);
  if (index <= caret) return static_cast<int>(index);
  return static_cast<int>(std::max(caret, index - std::min(index, preedit_.size())));
}

RichEdit::TextFrame RichEdit::Frame() const {
  TextFrame frame;
  frame.inner = InnerRect();
  frame.style = LayoutStyle();
  frame.origin = {frame.inner.left, frame.inner.top};
  const TextMetrics metrics = Layout().Metrics();
  const bool single = (frame.style & kTextSingleLine) != 0;
  if (!single && metrics.height > frame.inner.Height()) {
    // Taller than the edit: laid out from the top, moved up by the scroll, and clipped to the edit.
    frame.origin.y = frame.inner.top - scroll_y_;
    return frame;
  }
  if (single) {
    const int width = Layout().Text().empty() ? 0 : metrics.width;
    if (width + 1 > frame.inner.Width()) {
      // Too long for the edit: the line is laid out from its scrolled start and clipped to the edit.
      frame.origin.x = frame.inner.left - scroll_x_;
    } else {
      if (frame.style & kTextCenter) frame.origin.x += (frame.inner.Width() - width) / 2;
      if (frame.style & kTextRight) frame.origin.x += frame.inner.Width() - width;
    }
  }
  if (frame.style & kTextVCenter) frame.origin.y += (frame.inner.Height() - metrics.height) / 2;
  if (frame.style & kTextBottom) frame.origin.y += frame.inner.Height() - metrics.height;
  return frame;
}

std::size_t RichEdit::IndexAt(CPoint point) const {
  const TextFrame frame = Frame();
  return static_cast<std::size_t>(
      FromShown(Layout().IndexAtPoint({point.x - frame.origin.x, point.y - frame.origin.y})));
}

UiRect RichEdit::GetCaretRect() {
  const TextFrame frame = Frame();
  return CaretInLayout(ToShown(caret_)).Offset(frame.origin.x, frame.origin.y);
}

void RichEdit::PaintSelection(IRenderContext* context, const TextFrame& frame) {
  if (anchor_ == caret_ || !preedit_.empty()) return;
  auto [start, end] = GetSel();
  const UiRect visible = frame.inner.Offset(-frame.origin.x, -frame.origin.y);
  for (const UiRect& r : Layout().SelectionRects(static_cast<size_t>(start), static_cast<size_t>(end), visible)) {
    context->FillRect(r.Offset(frame.origin.x, frame.origin.y), kSelectionColor);
  }
}

void RichEdit::PaintPreeditUnderline(IRenderContext* context, const TextFrame& frame) {
  const auto from = static_cast<size_t>(caret_);
  const UiRect visible = frame.inner.Offset(-frame.origin.x, -frame.origin.y);
  for (const UiRect& r : Layout().SelectionRects(from, from + preedit_.size(), visible)) {
    const UiRect at = r.Offset(frame.origin.x, frame.origin.y);
    context->FillRect({at.left, at.bottom - 1, at.right, at.bottom}, CurrentTextColor());
  }
}

void RichEdit::PaintCaret(IRenderContext* context, const TextFrame& frame) {
  if (!IsCaretShown()) return;
  UiRect caret = CaretInLayout(ToShown(caret_)).Offset(frame.origin.x, frame.origin.y);
  caret.right = caret.left + 1;
  context->FillRect(caret, CurrentTextColor());
}

void RichEdit::PaintText(IRenderContext* context) {
  const TextFrame frame = Frame();
  if (frame.inner.IsEmpty()) return;
  context->PushClip(frame.inner);
  if (IsPromptShown()) {
    context->DrawText(prompt_, frame.inner, Text().GetFont(), prompt_color_, frame.style);
  } else {
    PaintSelection(context, frame);
    Layout().Paint(context, frame.origin, frame.inner, CurrentTextColor());
    PaintPreeditUnderline(context, frame);
  }
  PaintCaret(context, frame);
  context->PopClip();
}

UiSize RichEdit::EstimateSize(UiSize available) {
  const UiMargin& inset = Text().GetPadding();
  std::uint32_t style = multi_line_ ? kTextWordWrap : kTextSingleLine;
  int wrap = multi_line_ ? std::max(1, available.cx - inset.left - inset.right) : 0;
  // The kept layout answers for its own width (a single line, any); another width is measured afresh. An empty
  // edit is one line high.
  const TextMetrics metrics =
      !text_.empty() && (!multi_line_ || wrap == std::max(1, InnerRect().Width()))
          ? Layout().Metrics()
          : GlobalManager::GetTextMeasurer().MeasureText(text_.empty() ? L" " : text_, Text().GetFont(), wrap, style);
  return {metrics.width + inset.left + inset.right, metrics.height + inset.top + inset.bottom};
}

}  // namespace ui
