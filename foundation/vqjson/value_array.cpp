/*
 * Keeps owned elements in order, each stamped by Append with its index so that ReplaceChild can
 * check and reach its slot directly; Parse and Resize both grow the array through Append.
 */
#include "foundation/vqjson/value_array.h"

#include <utility>

#include "foundation/vqjson/parse_cursor.h"

namespace VqJsonEx {

void ValueArray::Resize(std::size_t count) {
  if (count == 0) {
    // Swapping with an empty vector frees the capacity, which clearing or resize(0) would keep.
    std::vector<std::unique_ptr<Value>>().swap(elements_);
    return;
  }
  if (count < elements_.size()) {
    elements_.resize(count);
    return;
  }
  elements_.reserve(count);
  while (elements_.size() < count) Append(Create(this, ValueKind::Null));
}

Value* ValueArray::ReplaceChild(Value* old, ValueKind kind) {
  if (old->Kind() == kind) return old;
  const std::size_t index = old->Index();
  // A value from another container, or one with a stale index, gives no result rather than
  // replacing the wrong slot.
  if (old->Container() != this || index >= elements_.size() || elements_[index].get() != old) return nullptr;
  elements_[index] = Create(this, kind);
  // The new value starts at index 0 and must be told its slot.
  elements_[index]->SetIndex(index);
  return elements_[index].get();
}

void ValueArray::Append(std::unique_ptr<Value> value) {
  value->SetIndex(elements_.size());
  elements_.push_back(std::move(value));
}

bool ValueArray::Parse(ParseCursor& cursor) {
  return cursor.ReadList(L'[', L']', ErrorCode::ExpectArrayOpen, [&] {
    std::unique_ptr<Value> element = ParseContained(this, cursor);
    if (!element) return false;
    Append(std::move(element));
    return true;
  });
}

bool ValueArray::Write(std::wstring& out) const {
  out.push_back(L'[');
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (i != 0) out.push_back(L',');
    elements_[i]->Write(out);
  }
  out.push_back(L']');
  return true;
}

}  // namespace VqJsonEx
