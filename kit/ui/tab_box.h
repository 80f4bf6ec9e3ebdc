#pragma once
// ui::TabBox: an overlay box showing one page. Selecting a page makes it the only visible child; pages added later
// are hidden unless they are the selected one, so the skin's `selectedid` wins over the pages' own `visible`.

#include "kit/ui/box.h"

namespace ui {

class TabBox : public Box {
 public:
  std::wstring GetType() const override { return L"TabBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetCurSel() const { return cur_sel_; }
  bool SelectItem(int index, bool fire_event = false);
  bool SelectItem(const std::wstring& page_name, bool fire_event = false);

 protected:
  void OnChildAdded(Control* child, size_t index) override;
  void OnChildRemoved(Control* child, size_t former_index) override;

 private:
  void ApplyVisibility();

  int cur_sel_ = 0;
};

}  // namespace ui
