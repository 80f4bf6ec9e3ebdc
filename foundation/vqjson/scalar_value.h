#pragma once
// The common part of the values that hold one plain number or flag.

#include "foundation/vqjson/value.h"

namespace VqJsonEx {

template <typename T, ValueKind kKind>
class ScalarValue : public Value {
 public:
  T Get() const { return value_; }
  void Set(T value) { value_ = value; }

 protected:
  explicit ScalarValue(Value* container) : Value(container, kKind) {}

  T value_{};
};

}  // namespace VqJsonEx
