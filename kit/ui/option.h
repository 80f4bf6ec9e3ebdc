#pragma once
// ui::Option: a button with a selected state. Options with the same `group` in one window select exclusively.
// A user click on an unselected option unselects the group's old one (unselect event), selects this one (select
// event) and then raises the click; a click on the selected one raises only the click. Selected(…) from code raises
// select/unselect only when asked.

#include "kit/ui/button.h"

namespace ui {

class Option : public Button {
 public:
  std::wstring GetType() const override { return L"Option"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  bool IsSelected() const { return selected_; }
  virtual void Selected(bool selected, bool fire_event = false);
  const std::wstring& GetGroup() const { return group_; }
  void SetGroup(std::wstring group) { group_ = std::move(group); }

  void Activate() override;

 protected:
  std::wstring CurrentState() const override;
  void SetSelectedFlag(bool selected) { selected_ = selected; }

 private:
  void UnselectGroupPeers(bool fire_event);

  bool selected_ = false;
  std::wstring group_;
};

}  // namespace ui
