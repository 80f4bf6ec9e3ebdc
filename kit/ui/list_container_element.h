#pragma once
// ui::ListContainerElement: a row of a list (and of tiles, combos and menus). Its children are laid out
// vertically; it is stretch wide and auto high by default, may carry a text of its own, and has option-like looks
// (normal, hot, pushed, selected). A click whose target is the row itself (not a mouse-enabled control inside it)
// raises the row's click and then selects the row in its list.

#include "kit/ui/linear_box.h"
#include "kit/ui/text_attributes.h"

namespace ui {

class ListBox;

class ListContainerElement : public VBox {
 public:
  ListContainerElement();
  std::wstring GetType() const override { return L"ListContainerElement"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  ListBox* GetOwner() const { return owner_; }
  void SetOwner(ListBox* owner) { owner_ = owner; }
  // Selects the row in its list (which unselects the previous one); fire_event raises the list's select.
  void Selected(bool selected, bool fire_event = false);
  bool IsSelected() const { return selected_; }
  // The look only, for the owning list.
  void SetSelectedState(bool selected);

  const std::wstring& GetText() const { return text_.GetText(); }
  void SetText(std::wstring text);
  void SetTextPadding(const UiMargin& padding, bool need_dpi_scale = true);

  UiSize EstimateSize(UiSize available) override;
  void Activate() override;
  bool IsInteractive() const override { return true; }

 protected:
  void PaintStatusImage(IRenderContext* context) override;
  void PaintText(IRenderContext* context) override;

 private:
  int index_ = -1;
  ListBox* owner_ = nullptr;
  bool selected_ = false;
  TextAttributes text_;
  std::map<std::wstring, Color> fill_colors_;
  std::map<std::wstring, std::wstring> images_;
};

}  // namespace ui
