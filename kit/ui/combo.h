#pragma once
// ui::Combo: a face showing the selected item's text and a list of items the user picks from in a drop-down. The
// items belong to the combo (the drop-down pop-up shows them; they are not part of the window's tree). Choosing an
// item in the drop-down selects it and raises select on the combo (wParam the new index, lParam the old one),
// bubbling to the root; SelectItem from code raises it only when asked.
//
// The face looks like a button (state fills, pictures and text colours) with the text at the left, ellipsized and
// vertically centred inside `padding`, and a drop-down arrow at the right.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/ui/box.h"
#include "kit/ui/button.h"
#include "kit/ui/list_container_element.h"

namespace ui {

class Combo : public Button {
 public:
  Combo();
  ~Combo() override;
  std::wstring GetType() const override { return L"Combo"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // Takes ownership; false for null or an item that already has a parent (a box's, or this or another combo's).
  bool Add(ListContainerElement* item);
  void RemoveAll();
  size_t GetCount() const { return items_.size(); }
  ListContainerElement* GetItemAt(size_t index) const;
  int GetCurSel() const { return cur_sel_; }
  // -1 clears the selection; any other index outside the items is refused and changes nothing.
  bool SelectItem(int index, bool fire_event = false);
  // The selected item's text; empty without a selection.
  std::wstring GetText() const;

  // Drop-down size: `dropboxsize` when given, else the combo's width × up to six items of the first item's height
  // (of the first shown item that asks for any height, when the first asks for none).
  UiSize GetDropBoxSize() const;
  // The height of one item in the drop-down: its fixed height, else what it asks for at the drop-down's width.
  int GetItemHeight(size_t index, int width) const;
  bool IsDropDownOpen() const { return drop_down_open_; }
  // What the drop-down reports: the user chose an item (closes it), or it closed without a choice.
  void OnDropDownChoice(int index);
  void OnDropDownClosed();
  // The window layer's way to show the drop-down pop-up; without one the combo only records that it is open.
  using DropDownOpener = std::function<void(Combo*)>;
  static void SetDropDownOpener(DropDownOpener opener);
  static bool HasDropDownOpener();

  const UiMargin& GetPadding() const { return padding_; }
  // Where the face's text and arrow go (physical pixels, inside the padding).
  UiRect GetTextRect() const;
  UiRect GetArrowRect() const;

  void Activate() override;

 protected:
  void PaintText(IRenderContext* context) override;

 private:
  void PaintArrow(IRenderContext* context);

  // The items' parent: it marks them owned, so neither a combo nor a box takes one of them a second time. Never in
  // a window's tree and never laid out; the items themselves live in items_.
  std::unique_ptr<Box> item_owner_;
  std::vector<std::unique_ptr<ListContainerElement>> items_;
  int cur_sel_ = -1;
  std::optional<UiSize> drop_box_size_;
  UiMargin padding_;
  bool drop_down_open_ = false;
};

}  // namespace ui
