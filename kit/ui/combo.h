#pragma once
// ui::Combo: a face showing the selected item's text and a list of items the user picks from in a drop-down. The
// items belong to the combo (the drop-down pop-up shows them; they are not part of the window's tree). Choosing an
// item in the drop-down selects it and raises select on the combo (wParam the new index, lParam the old one),
// bubbling to the root; SelectItem from code raises it only when asked.

#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/label.h"
#include "kit/ui/list_container_element.h"

namespace ui {

class Combo : public Label {
 public:
  Combo();
  ~Combo() override;
  std::wstring GetType() const override { return L"Combo"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // Takes ownership; false for null or an item that already has a parent.
  bool Add(ListContainerElement* item);
  void RemoveAll();
  size_t GetCount() const { return items_.size(); }
  ListContainerElement* GetItemAt(size_t index) const;
  int GetCurSel() const { return cur_sel_; }
  bool SelectItem(int index, bool fire_event = false);
  // The selected item's text; empty without a selection.
  std::wstring GetText() const;

  // Drop-down size: `dropboxsize` when given, else the combo's width × up to six items of the first item's height.
  UiSize GetDropBoxSize() const;
  bool IsDropDownOpen() const { return drop_down_open_; }
  // What the drop-down reports: the user chose an item (closes it), or it closed without a choice.
  void OnDropDownChoice(int index);
  void OnDropDownClosed() { drop_down_open_ = false; }
  // The window layer's way to show the drop-down pop-up; without one the combo only records that it is open.
  using DropDownOpener = std::function<void(Combo*)>;
  static void SetDropDownOpener(DropDownOpener opener);

  void Activate() override;
  bool IsInteractive() const override { return true; }

 private:
  std::vector<std::unique_ptr<ListContainerElement>> items_;
  int cur_sel_ = -1;
  std::optional<UiSize> drop_box_size_;
  bool drop_down_open_ = false;
};

}  // namespace ui
