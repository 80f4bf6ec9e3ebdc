#include "kit/ui/combo.h"

#include <algorithm>

#include "kit/ui/attribute_parsers.h"

namespace ui {
namespace {

Combo::DropDownOpener& Opener() {
  static Combo::DropDownOpener opener;
  return opener;
}

constexpr size_t kShownItems = 6;

}  // namespace

Combo::Combo() {
  SetWidth(Length::Stretch());
  SetHeight(Length::Stretch());
  SetKeyboardEnabled(true);
}

Combo::~Combo() = default;

void Combo::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"dropboxsize") {
    drop_box_size_ = attr::ParseSizePair(value);
    if (!drop_box_size_) TraceBadValue(name, value);
  } else {
    Label::SetAttribute(name, value);
  }
}

bool Combo::Add(ListContainerElement* item) {
  if (!item || item->GetParent()) return false;
  items_.emplace_back(item);
  item->SetIndex(static_cast<int>(items_.size() - 1));
  return true;
}

void Combo::RemoveAll() {
  items_.clear();
  cur_sel_ = -1;
  Label::SetText(L"");
}

ListContainerElement* Combo::GetItemAt(size_t index) const {
  return index < items_.size() ? items_[index].get() : nullptr;
}

bool Combo::SelectItem(int index, bool fire_event) {
  if (index < -1 || index >= static_cast<int>(items_.size())) return false;
  int old = cur_sel_;
  if (ListContainerElement* previous = GetItemAt(static_cast<size_t>(std::max(old, 0))); previous && old >= 0) {
    previous->SetSelectedState(false);
  }
  cur_sel_ = index;
  if (index >= 0) items_[static_cast<size_t>(index)]->SetSelectedState(true);
  Label::SetText(GetText());
  if (fire_event && old != index) FireEvent(kEventSelect, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

std::wstring Combo::GetText() const {
  if (cur_sel_ < 0) return {};
  return items_[static_cast<size_t>(cur_sel_)]->GetText();
}

UiSize Combo::GetDropBoxSize() const {
  if (drop_box_size_) return *drop_box_size_;
  int item_height = items_.empty() ? 0 : std::max(0, items_.front()->GetFixedHeight());
  return {GetPos().Width(), item_height * static_cast<int>(std::min(items_.size(), kShownItems))};
}

void Combo::OnDropDownChoice(int index) {
  drop_down_open_ = false;
  SelectItem(index, true);
}

void Combo::SetDropDownOpener(DropDownOpener opener) { Opener() = std::move(opener); }

void Combo::Activate() {
  if (!IsEnabled() || items_.empty()) return;
  drop_down_open_ = true;
  if (Opener()) Opener()(this);
}

}  // namespace ui
