/*
 * Adds a selected state to Button and keeps options that share a non-empty group exclusive within
 * one window. Selecting walks the window's whole control tree for selected peers of the same group
 * and unselects them before setting its own flag. Activate builds on Selected and then raises the
 * click. Event handlers may destroy the option, so each step that fires events checks a weak flag
 * before touching it again.
 */
#include "kit/ui/option.h"

#include <vector>

#include "kit/ui/attribute_parsers.h"
#include "kit/ui/box.h"
#include "kit/ui/window.h"

namespace ui {
namespace {

// Depth-first through Box children. Peers are only gathered here, so the walk is finished before
// any unselect event can change the tree.
void CollectGroup(Control* control, const std::wstring& group, const Option* except, std::vector<Option*>* out) {
  if (auto* option = dynamic_cast<Option*>(control)) {
    if (option != except && option->GetGroup() == group && option->IsSelected()) out->push_back(option);
  }
  if (auto* box = dynamic_cast<Box*>(control)) {
    for (size_t i = 0; i < box->GetCount(); ++i) CollectGroup(box->GetItemAt(i), group, except, out);
  }
}

}  // namespace

void Option::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"group") {
    group_ = value;
  } else if (name == L"selected") {
    auto v = attr::ParseBool(value);
    if (!v) TraceBadValue(name, value);
    // A value that does not parse is traced and taken as unselected. Skin loading raises no select
    // events.
    Selected(v.value_or(false), false);
  } else {
    Button::SetAttribute(name, value);
  }
}

void Option::UnselectGroupPeers(bool fire_event) {
  // An option with an empty group never excludes others. Before it is in a window with a root,
  // nothing is unselected.
  if (group_.empty() || !GetWindow() || !GetWindow()->GetRoot()) return;
  std::vector<Option*> peers;
  CollectGroup(GetWindow()->GetRoot(), group_, this, &peers);
  for (Option* peer : peers) peer->Selected(false, fire_event);
}

void Option::Selected(bool selected, bool fire_event) {
  if (selected_ == selected) return;
  auto alive = GetWeakFlag();
  if (selected) UnselectGroupPeers(fire_event);
  // An unselect handler of a peer may have destroyed this option.
  if (alive.expired()) return;
  selected_ = selected;
  Invalidate();
  if (fire_event) FireEvent(selected ? kEventSelect : kEventUnSelect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  auto alive = GetWeakFlag();
  // A click on an option that is already selected skips Selected and raises only the click.
  if (!selected_) Selected(true, true);
  if (!alive.expired()) FireEvent(kEventClick);
}

std::wstring Option::CurrentState() const {
  std::wstring state = Button::CurrentState();
  // The selected state prefixes the button's own state name, so "hot" becomes "selectedhot".
  return selected_ ? L"selected" + state : state;
}

}  // namespace ui
