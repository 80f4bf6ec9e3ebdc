#pragma once
// The common part of every JSON value. A value is also the handle of itself: its container as parent,
// itself as node. It remembers where it stands in that container (its index among the array's elements
// or in the object's member storage, which the object keeps up to date when it reorders) so that a
// container can replace it in place.

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/vqjson/handle.h"
#include "foundation/vqjson/value_kind.h"

namespace VqJsonEx {

class ParseCursor;

class Value : public Handle {
 public:
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() override = default;

  // A value may be replaced by these operations, so they are only for handles, never for the value itself.
  Handle Member(std::wstring_view key) = delete;
  Handle Element(std::int32_t index) = delete;
  void SetString(std::wstring_view text) = delete;
  void SetInt(std::int32_t value) = delete;

  // Reads this value's text at the cursor; on failure the cursor's error may hold a code.
  virtual bool Parse(ParseCursor& cursor) = 0;
  // Appends this value's compact text.
  virtual bool Write(std::wstring& out) const = 0;

  ValueKind Kind() const { return kind_; }
  Value* Container() const { return parent_; }

  std::size_t Index() const { return index_; }
  void SetIndex(std::size_t index) { index_ = index; }

  // A new empty value of the kind inside the container; none for a kind number without a class.
  static std::unique_ptr<Value> Create(Value* container, ValueKind kind);
  // The value that starts at the cursor inside a container, its kind picked by its first character.
  // Fails with BadValue unless an inner error was already set.
  static std::unique_ptr<Value> ParseContained(Value* container, ParseCursor& cursor);

 protected:
  Value(Value* container, ValueKind kind) : Handle(container, this), kind_(kind) {}

 private:
  ValueKind kind_;
  std::size_t index_ = 0;
};

}  // namespace VqJsonEx
