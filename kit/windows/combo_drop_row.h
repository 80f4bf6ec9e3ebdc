#pragma once
// ui::ComboDropRow: one line of a combo's drop-down. The combo keeps its items; this row stands in for one of them
// in the pop-up's tree, painting the item at the row's rect and reporting the pointer to the drop-down (hover
// moves the highlight, a click chooses). A row whose combo has gone paints nothing and chooses nothing.

#include <functional>
#include <memory>

#include "kit/ui/combo.h"

namespace ui {

class ComboDropRow : public Control {
 public:
  using IndexCallback = std::function<void(int index)>;
  ComboDropRow(Combo* combo, int index, IndexCallback on_hover, IndexCallback on_choose);
  std::wstring GetType() const override { return L"ComboDropRow"; }

  int GetIndex() const { return index_; }
  void HandleEvent(EventArgs& event) override;
  void Activate() override;
  bool IsInteractive() const override { return true; }
  void Paint(IRenderContext* context, const UiRect& paint_rect) override;

 private:
  ListContainerElement* Item() const;

  Combo* combo_;
  std::weak_ptr<nbase::WeakFlag> combo_alive_;
  int index_;
  IndexCallback on_hover_;
  IndexCallback on_choose_;
};

}  // namespace ui
