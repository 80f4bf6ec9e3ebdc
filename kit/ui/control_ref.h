#pragma once
// A non-owning reference to a control that notices when the control is deleted or leaves a window's tree. The
// window keeps its focused, hovered and captured controls this way: a handler may remove any of them.

#include <memory>

#include "kit/ui/control.h"

namespace ui {

class ControlRef {
 public:
  ControlRef() = default;
  explicit ControlRef(Control* control)
      : control_(control), alive_(control ? control->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>()) {}

  // The control while it lives and still belongs to `window`; nullptr otherwise.
  Control* Get(const Window* window) const {
    if (!control_ || alive_.expired() || control_->GetWindow() != window) return nullptr;
    return control_;
  }
  // Identity only (the pointer may dangle): for comparing chains, never dereferenced.
  const Control* Raw() const { return control_; }

 private:
  Control* control_ = nullptr;
  std::weak_ptr<nbase::WeakFlag> alive_;
};

}  // namespace ui
