/*
 * A list row with a text of its own and per-state fills and images, set through attributes named
 * after a state. Selection goes through the owning ListBox whenever there is one, and the row
 * keeps only the look (selected_). Painting picks a state by priority and falls back to "normal"
 * when that state has nothing set.
 */
#include "kit/ui/list_container_element.h"

#include <algorithm>

#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/list_box.h"

namespace ui {
namespace {

constexpr const wchar_t* kStates[] = {L"normal", L"hot", L"pushed", L"selected", L"disabled"};

// Splits an attribute name into state and kind. For example, "hotcolor" with suffix "color" gives
// the state "hot". An unknown state prefix gives false, and the name then falls through to the
// next attribute check.
bool StateAttribute(std::wstring_view name, std::wstring_view suffix, std::wstring* state) {
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  for (const wchar_t* s : kStates) {
    if (name == s) {
      *state = s;
      return true;
    }
  }
  return false;
}

}  // namespace

ListContainerElement::ListContainerElement() : text_(kTextLeft | kTextVCenter) { SetHeight(Length::Auto()); }

void ListContainerElement::SetAttribute(const std::wstring& name, const std::wstring& value) {
  bool bad_value = false;
  std::wstring state;
  // Text attributes are tried first, so a name that TextAttributes accepts never reaches the state
  // or VBox checks.
  if (text_.Apply(name, value, &bad_value)) {
    if (bad_value) TraceBadValue(name, value);
    NeedArrange();
  } else if (StateAttribute(name, L"color", &state)) {
    auto colour = GlobalManager::ParseColor(value);
    if (!colour) TraceBadValue(name, value);
    // A colour that fails to parse still stores an entry, a default-constructed Color. That entry
    // then wins over the "normal" fallback when painting.
    fill_colors_[state] = colour.value_or(Color{});
    Invalidate();
  } else if (StateAttribute(name, L"image", &state)) {
    images_[state] = value;
    Invalidate();
  } else if (name == L"selected") {
    // A row is selected through its list; the attribute only sets the look.
    if (value == L"true" || value == L"false") SetSelectedState(value == L"true");
    else TraceBadValue(name, value);
  } else {
    VBox::SetAttribute(name, value);
  }
}

void ListContainerElement::Selected(bool selected, bool fire_event) {
  if (owner_) {
    // Going through the owner lets the list clear the previous row. Unselecting clears the list's
    // selection only when this row is the selected one.
    if (selected) owner_->SelectItem(index_, fire_event);
    else if (owner_->GetCurSel() == index_) owner_->SelectItem(-1, fire_event);
    return;
  }
  SetSelectedState(selected);
}

void ListContainerElement::SetSelectedState(bool selected) {
  selected_ = selected;
  Invalidate();
}

void ListContainerElement::SetText(std::wstring text) {
  text_.SetText(std::move(text));
  NeedArrange();
}

void ListContainerElement::SetTextPadding(const UiMargin& padding, bool need_dpi_scale) {
  auto scale = [&](int v) { return need_dpi_scale ? DpiManager::ScaleInt(v) : v; };
  text_.SetPadding({scale(padding.left), scale(padding.top), scale(padding.right), scale(padding.bottom)});
  NeedArrange();
}

UiSize ListContainerElement::EstimateSize(UiSize available) {
  UiSize boxes = VBox::EstimateSize(available);
  UiSize text = text_.Measure(available);
  // The estimate is the larger of the children's size and the text's size on each axis, since the
  // text is painted over the same rect as the children.
  return {std::max(boxes.cx, text.cx), std::max(boxes.cy, text.cy)};
}

void ListContainerElement::Activate() {
  if (!IsEnabled()) return;
  // The click handler may destroy the row, so the weak flag is checked before selecting. A row
  // taken out of its list by the handler has no owner and is not selected.
  auto alive = GetWeakFlag();
  FireEvent(kEventClick);
  if (!alive.expired() && owner_) owner_->SelectItem(index_, true);
}

void ListContainerElement::PaintStatusImage(IRenderContext* context) {
  // The priority is disabled, then selected, pushed, hot, and normal otherwise.
  std::wstring state = L"normal";
  if (!IsEnabled()) state = L"disabled";
  else if (selected_) state = L"selected";
  else if (IsPushed()) state = L"pushed";
  else if (IsHot()) state = L"hot";
  for (const std::wstring& s : {state, std::wstring(L"normal")}) {
    if (auto it = fill_colors_.find(s); it != fill_colors_.end()) {
      context->FillRect(GetPos(), it->second);
      break;
    }
  }
  for (const std::wstring& s : {state, std::wstring(L"normal")}) {
    // An empty image path counts as unset, so the "normal" image is used instead.
    if (auto it = images_.find(s); it != images_.end() && !it->second.empty()) {
      context->DrawImage(GetPos(), it->second);
      break;
    }
  }
}

void ListContainerElement::PaintText(IRenderContext* context) {
  Color color = GlobalManager::GetDefaultTextColor();
  // A selected row without a "selected" text colour uses its "normal" one, and then the global
  // default.
  if (auto c = text_.GetColor(selected_ ? L"selected" : L"normal")) color = *c;
  else if (auto n = text_.GetColor(L"normal")) color = *n;
  text_.Paint(context, GetPos(), color);
}

}  // namespace ui
