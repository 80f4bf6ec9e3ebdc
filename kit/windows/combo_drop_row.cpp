/*
 * Stands in for one combo item in the drop-down's list. The row keeps the combo pointer and a weak
 * flag taken when it is built, and reaches the item only through Item(). Once the combo is gone,
 * hover still reports the row's index, but choosing and painting do nothing.
 */
#include "kit/windows/combo_drop_row.h"

#include <utility>

namespace ui {

ComboDropRow::ComboDropRow(Combo* combo, int index, IndexCallback on_hover, IndexCallback on_choose)
    : combo_(combo),
      combo_alive_(combo ? combo->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>()),
      index_(index),
      on_hover_(std::move(on_hover)),
      on_choose_(std::move(on_choose)) {}

ListContainerElement* ComboDropRow::Item() const {
  // An expired flag means combo_ may dangle, so it is tested before the pointer is used; a
  // negative index yields null instead of wrapping to a huge size_t.
  if (combo_alive_.expired() || index_ < 0) return nullptr;
  return combo_->GetItemAt(static_cast<size_t>(index_));
}

void ComboDropRow::HandleEvent(EventArgs& event) {
  if ((event.Type == kEventMouseEnter || event.Type == kEventMouseMove) && on_hover_) on_hover_(index_);
  Control::HandleEvent(event);
}

void ComboDropRow::Activate() {
  if (Item() && on_choose_) on_choose_(index_);
}

void ComboDropRow::Paint(IRenderContext* context, const UiRect& paint_rect) {
  ListContainerElement* item = Item();
  if (!IsVisible() || !item || GetPos().Intersect(paint_rect).IsEmpty()) return;
  // The item lives outside any window; it is placed where this row is each time it paints.
  item->SetPos(GetPos());
  context->PushClip(GetPos());
  item->Paint(context, paint_rect);
  context->PopClip();
}

}  // namespace ui
