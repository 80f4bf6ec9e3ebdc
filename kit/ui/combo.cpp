/*
 * Provides a drop-down chooser whose face is a button showing the selected item's text, with a
 * chevron in a box at the right. The items are kept in items_, each pointed at item_owner_ as its
 * parent. The drop-down is opened by one process-wide opener callback. Activate marks the combo
 * open and calls the opener. The opener must answer through OnDropDownChoice or OnDropDownClosed,
 * because while the combo is marked open every later Activate is ignored. SelectItem updates the
 * items' selected look, copies the item's text to the face and fires the select event.
 */
#include "kit/ui/combo.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"

namespace ui {
namespace {

// A function-local static shared by every combo, so installing an opener affects all of them.
Combo::DropDownOpener& Opener() {
  static Combo::DropDownOpener opener;
  return opener;
}

constexpr size_t kShownItems = 6;
constexpr int kArrowBox = 20;       // design units kept free at the right of the face for the arrow
constexpr int kArrowHalfWidth = 4;  // the chevron is 8 wide and 4 high
constexpr Color kArrowColor{0xff666666};

}  // namespace

// Stretch sizes are the defaults, and attributes may still override them.
Combo::Combo() : item_owner_(std::make_unique<Box>()) {
  SetWidth(Length::Stretch());
  SetHeight(Length::Stretch());
  SetKeyboardEnabled(true);
  bool bad = false;
  Text().Apply(L"align", L"left vcenter", &bad);
  Text().Apply(L"endellipsis", L"true", &bad);
}

Combo::~Combo() = default;

void Combo::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"dropboxsize") {
    auto size = attr::ParseSizePair(value);
    // Both halves must be non-negative. A valid size replaces the height computed from the items.
    if (size && size->cx >= 0 && size->cy >= 0) drop_box_size_ = size;
    else TraceBadValue(name, value);
  } else if (name == L"padding") {
    auto padding = attr::ParseRectList(value);
    // This padding shapes only the text and arrow rects. A bad value keeps the old one.
    if (padding) padding_ = *padding;
    else TraceBadValue(name, value);
    Invalidate();
  } else {
    Button::SetAttribute(name, value);
  }
}

bool Combo::Add(ListContainerElement* item) {
  // An item that already has a parent is refused, and nothing is taken.
  if (!item || item->GetParent()) return false;
  items_.emplace_back(item);
  item->SetParent(item_owner_.get());
  // An item's index is its position in items_, and it starts out unselected.
  item->SetIndex(static_cast<int>(items_.size() - 1));
  item->SetSelectedState(false);
  return true;
}

// Clears without firing a select event.
void Combo::RemoveAll() {
  items_.clear();
  cur_sel_ = -1;
  Label::SetText(L"");
}

ListContainerElement* Combo::GetItemAt(size_t index) const {
  return index < items_.size() ? items_[index].get() : nullptr;
}

bool Combo::SelectItem(int index, bool fire_event) {
  // -1 is accepted and means no selection. Anything below that, or past the end, is refused with
  // nothing changed.
  if (index < -1 || index >= static_cast<int>(items_.size())) return false;
  int old = cur_sel_;
  if (ListContainerElement* previous = old >= 0 ? GetItemAt(static_cast<size_t>(old)) : nullptr) {
    previous->SetSelectedState(false);
  }
  cur_sel_ = index;
  if (index >= 0) items_[static_cast<size_t>(index)]->SetSelectedState(true);
  // GetText here is the combo's own, so the face shows the chosen item's text, or empty for -1.
  Label::SetText(GetText());
  Invalidate();
  // Selecting the current index again refreshes the face but fires nothing. WPARAM carries the new
  // index and LPARAM the old one.
  if (fire_event && old != index) FireEvent(kEventSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

std::wstring Combo::GetText() const {
  if (cur_sel_ < 0) return {};
  return items_[static_cast<size_t>(cur_sel_)]->GetText();
}

int Combo::GetItemHeight(size_t index, int width) const {
  ListContainerElement* item = GetItemAt(index);
  if (!item) return 0;
  if (item->GetFixedHeight() >= 0) return item->GetFixedHeight();
  // A fixed height wins. Otherwise the item is estimated at the given width with unbounded height,
  // then clamped.
  return item->ClampHeight(item->EstimateSize({width, kMaxCoordinate}).cy);
}

UiSize Combo::GetDropBoxSize() const {
  if (drop_box_size_) return *drop_box_size_;
  int width = GetPos().Width();
  const size_t shown = std::min(items_.size(), kShownItems);
  int item_height = shown == 0 ? 0 : GetItemHeight(0, width);
  // A blank first item asks for no height; the box still has to show the items after it.
  for (size_t i = 1; item_height <= 0 && i < shown; ++i) item_height = std::max(item_height, GetItemHeight(i, width));
  return {width, item_height * static_cast<int>(shown)};
}

void Combo::OnDropDownChoice(int index) {
  drop_down_open_ = false;
  // A choice out of range, such as -1 for a cancelled drop-down, closes without selecting.
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    OnDropDownClosed();
    return;
  }
  SelectItem(index, true);
}

void Combo::OnDropDownClosed() {
  drop_down_open_ = false;
  // The drop-down may have moved the highlight while the user looked around; the look follows the selection again.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->SetSelectedState(static_cast<int>(i) == cur_sel_);
}

void Combo::SetDropDownOpener(DropDownOpener opener) { Opener() = std::move(opener); }

bool Combo::HasDropDownOpener() { return static_cast<bool>(Opener()); }

void Combo::Activate() {
  if (!IsEnabled() || items_.empty() || drop_down_open_) return;
  drop_down_open_ = true;
  // The flag is set before the opener runs, so an Activate reached from inside the opener is
  // ignored.
  if (Opener()) Opener()(this);
}

UiRect Combo::GetTextRect() const {
  UiRect pos = GetPos();
  UiRect inner{pos.left + padding_.left, pos.top + padding_.top, pos.right - padding_.right,
               pos.bottom - padding_.bottom};
  // The arrow box is scaled by DPI and taken off the right. The clamp keeps the width at zero or
  // more when the face is narrow.
  inner.right = std::max(inner.left, inner.right - DpiManager::ScaleInt(kArrowBox));
  inner.bottom = std::max(inner.top, inner.bottom);
  return inner;
}

UiRect Combo::GetArrowRect() const {
  UiRect pos = GetPos();
  int right = pos.right - padding_.right;
  int top = pos.top + padding_.top;
  int bottom = std::max(top, pos.bottom - padding_.bottom);
  // The arrow box never starts left of the padding, so on a narrow face it shrinks rather than
  // overlapping the border.
  int left = std::max(pos.left + padding_.left, right - DpiManager::ScaleInt(kArrowBox));
  return {left, top, std::max(left, right), bottom};
}

void Combo::PaintText(IRenderContext* context) {
  UiRect text_rect = GetTextRect();
  if (!text_rect.IsEmpty()) Text().Paint(context, text_rect, CurrentTextColor());
  PaintArrow(context);
}

void Combo::PaintArrow(IRenderContext* context) {
  UiRect box = GetArrowRect();
  if (box.IsEmpty()) return;
  int half = DpiManager::ScaleInt(kArrowHalfWidth);
  // At 100% scaling, half is 4, so the ends sit at (cx-4, cy-2) and (cx+4, cy-2) and the tip sits
  // at (cx, cy+3).
  CPoint centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  CPoint left{centre.x - half, centre.y - half / 2};
  CPoint tip{centre.x, centre.y + half / 2 + 1};
  CPoint right{centre.x + half, centre.y - half / 2};
  int width = std::max(1, DpiManager::ScaleInt(1));
  Color colour = IsEnabled() ? CurrentTextColor() : GlobalManager::GetDisabledTextColor();
  // A transparent text colour would hide the chevron, so it falls back to the fixed grey.
  if (colour.IsTransparent()) colour = kArrowColor;
  context->DrawLine(left, tip, width, colour);
  context->DrawLine(tip, right, width, colour);
}

}  // namespace ui
