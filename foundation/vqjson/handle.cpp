/*
 * A Handle names a value in a tree together with its container. Writers (Member, Element,
 * SetString, SetInt) turn the value into the kind they need by asking the container to replace it,
 * then move node_ to the replacement. Readers return zero, an empty string or EmptyHandle for a
 * value of another kind or for none, and never change the tree. Handles handed out point into the
 * tree the document owns.
 */
#include "foundation/vqjson/handle.h"

#include "foundation/vqjson/value.h"
#include "foundation/vqjson/value_array.h"
#include "foundation/vqjson/value_long.h"
#include "foundation/vqjson/value_long_long.h"
#include "foundation/vqjson/value_object.h"
#include "foundation/vqjson/value_string.h"

namespace VqJsonEx {
namespace {

// Checked downcast by Kind: null for a null node or another kind, so callers test one pointer.
ValueObject* AsObject(Value* node) {
  return node != nullptr && node->Kind() == ValueKind::Object ? static_cast<ValueObject*>(node) : nullptr;
}

ValueArray* AsArray(Value* node) {
  return node != nullptr && node->Kind() == ValueKind::Array ? static_cast<ValueArray*>(node) : nullptr;
}

// The handle of a value: its container and itself.
Handle HandleOf(Value* value) { return value != nullptr ? Handle(*value) : Handle::EmptyHandle(); }

}  // namespace

// A function-local static, built on first use and shared; callers copy it when they return a
// Handle.
const Handle& Handle::EmptyHandle() {
  static const Handle empty;
  return empty;
}

// Only objects and arrays act as containers; any other parent gives null.
Value* Handle::ReplaceNodeInParent(ValueKind kind) {
  if (ValueObject* object = AsObject(parent_)) return object->ReplaceChild(node_, kind);
  if (ValueArray* array = AsArray(parent_)) return array->ReplaceChild(node_, kind);
  return nullptr;
}

// A node already of the kind is kept with its content; otherwise its container replaces it, so a
// root (no parent) of another kind is not converted and the call yields null.
Value* Handle::NodeAsKind(ValueKind kind) {
  if (node_ == nullptr) return nullptr;
  if (node_->Kind() == kind) return node_;
  if (parent_ == nullptr) return nullptr;
  Value* replaced = ReplaceNodeInParent(kind);
  // The handle moves to the new value, so later calls on it act on the replacement.
  if (replaced != nullptr) node_ = replaced;
  return replaced;
}

Handle Handle::Member(std::wstring_view key) {
  Value* object = NodeAsKind(ValueKind::Object);
  if (object == nullptr) return EmptyHandle();
  // A null pointer from FindOrInsertNull becomes EmptyHandle.
  return HandleOf(static_cast<ValueObject*>(object)->FindOrInsertNull(key));
}

Handle Handle::Element(std::int32_t index) {
  Value* node = NodeAsKind(ValueKind::Array);
  // A negative index gives EmptyHandle; an index past the end first grows the array to index + 1,
  // so Element(3) on a two-element array resizes it to 4 and returns the last.
  if (node == nullptr || index < 0) return EmptyHandle();
  auto* array = static_cast<ValueArray*>(node);
  const auto position = static_cast<std::size_t>(index);
  if (position >= array->Size()) array->Resize(position + 1);
  return HandleOf(array->At(position));
}

// A root cannot be set: it has no container.
void Handle::SetString(std::wstring_view text) {
  // A root handle has no parent and is left unchanged, even when it already holds a string.
  if (parent_ == nullptr) return;
  if (Value* value = NodeAsKind(ValueKind::String)) static_cast<ValueString*>(value)->Set(text);
}

void Handle::SetInt(std::int32_t number) {
  if (parent_ == nullptr) return;
  // The node becomes Long, so an existing LongLong is replaced by a Long.
  if (Value* value = NodeAsKind(ValueKind::Long)) static_cast<ValueLong*>(value)->Set(number);
}

ValueKind Handle::GetKind() const { return node_ != nullptr ? node_->Kind() : ValueKind::None; }

// Both integer kinds widen to 64 bits; every other kind, and no node, reads as 0.
std::int64_t Handle::GetInt64() const {
  switch (GetKind()) {
    case ValueKind::LongLong: return static_cast<const ValueLongLong*>(node_)->Get();
    case ValueKind::Long: return static_cast<const ValueLong*>(node_)->Get();
    default: return 0;
  }
}

// Keeps only the low 32 bits: a LongLong of 4294967297 reads as 1.
std::int32_t Handle::GetInt() const { return static_cast<std::int32_t>(GetInt64()); }

std::wstring Handle::GetString() const {
  if (GetKind() != ValueKind::String) return std::wstring();
  return static_cast<const ValueString*>(node_)->Get();
}

// Member count for an object, element count for an array, 0 for anything else.
std::int32_t Handle::Count() const {
  if (const ValueObject* object = AsObject(node_)) return static_cast<std::int32_t>(object->Size());
  if (const ValueArray* array = AsArray(node_)) return static_cast<std::int32_t>(array->Size());
  return 0;
}

bool Handle::HasMember(std::wstring_view key) const {
  const ValueObject* object = AsObject(node_);
  return object != nullptr && object->Find(key) != nullptr;
}

std::wstring Handle::ToString() const {
  std::wstring text;
  // A null node writes nothing, so a document without a root gives an empty string.
  if (node_ != nullptr) node_->Write(text);
  return text;
}

Handle Handle::Find(std::wstring_view key) const {
  const ValueObject* object = AsObject(node_);
  return object != nullptr ? HandleOf(object->Find(key)) : EmptyHandle();
}

// Keys in the object's member order; a value that is not an object gives an empty list.
std::vector<std::wstring> Handle::MemberKeys() const {
  std::vector<std::wstring> keys;
  if (const ValueObject* object = AsObject(node_)) {
    keys.reserve(object->Size());
    for (const auto& member : object->Members()) keys.push_back(member.key);
  }
  return keys;
}

// Unlike Element, a position out of range gives EmptyHandle instead of growing the container.
Handle Handle::MemberAt(std::int32_t index) const {
  const ValueObject* object = AsObject(node_);
  if (object == nullptr || index < 0 || static_cast<std::size_t>(index) >= object->Size()) return EmptyHandle();
  return HandleOf(object->Members()[static_cast<std::size_t>(index)].value.get());
}

// Same rule as MemberAt: no growth, EmptyHandle for a bad index or a value that is not an array.
Handle Handle::ElementAt(std::int32_t index) const {
  const ValueArray* array = AsArray(node_);
  if (array == nullptr || index < 0 || static_cast<std::size_t>(index) >= array->Size()) return EmptyHandle();
  return HandleOf(array->At(static_cast<std::size_t>(index)));
}

}  // namespace VqJsonEx
