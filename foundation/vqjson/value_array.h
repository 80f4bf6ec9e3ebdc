#pragma once
// An array: an ordered list of owned values, each knowing its index.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vqjson/value.h"

namespace VqJsonEx {

class ValueArray : public Value {
 public:
  explicit ValueArray(Value* container) : Value(container, ValueKind::Array) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;

  std::size_t Size() const { return elements_.size(); }
  Value* At(std::size_t index) const { return elements_[index].get(); }
  // Elements from count on are deleted (0 also releases the storage); new places are null.
  void Resize(std::size_t count);
  // The element replaced in place by an empty value of the kind; the old value is deleted.
  // The old value itself when it has the kind already; none when it is not an element here.
  Value* ReplaceChild(Value* old, ValueKind kind);

 private:
  void Append(std::unique_ptr<Value> value);

  std::vector<std::unique_ptr<Value>> elements_;
};

}  // namespace VqJsonEx
