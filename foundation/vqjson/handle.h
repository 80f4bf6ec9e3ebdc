#pragma once
// A non-owning reference to one node of a document: the container that holds it (or none) and the node
// (or none). Every reader and writer of JSON in the program goes through handles.
//
// Member, Element, SetString and SetInt reshape the tree as they go: a missing member is inserted as
// null, a node of the wrong kind is replaced in its container by an empty object or array (deleting
// what was there), and the handle then refers to the new node. Handles are not kept: a reshape may
// delete the node another handle names.
//
// Find, MemberKeys, MemberAt and ElementAt only read; they never create or replace anything, so code
// that reads a reply of unknown shape uses them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/vqjson/value_kind.h"

namespace VqJsonEx {

class Value;

class Handle {
 public:
  Handle() = default;
  Handle(Value* parent, Value* node) : parent_(parent), node_(node) {}
  Handle(const Handle&) = default;
  Handle& operator=(const Handle&) = default;
  virtual ~Handle() = default;

  Handle Member(std::wstring_view key);
  Handle Element(std::int32_t index);
  void SetString(std::wstring_view text);
  void SetInt(std::int32_t value);

  ValueKind GetKind() const;
  std::int64_t GetInt64() const;
  std::int32_t GetInt() const;
  std::wstring GetString() const;
  std::int32_t Count() const;
  bool HasMember(std::wstring_view key) const;
  std::wstring ToString() const;

  Handle Find(std::wstring_view key) const;
  std::vector<std::wstring> MemberKeys() const;
  // Members in key order.
  Handle MemberAt(std::int32_t index) const;
  Handle ElementAt(std::int32_t index) const;

  static const Handle& EmptyHandle();

 protected:
  // Replaces the node in its container by an empty value of the kind (the node itself when it already
  // has the kind); none when the node has no container or is not found there.
  Value* ReplaceNodeInParent(ValueKind kind);
  // The node as a value of the kind: the node itself when it has the kind, else its replacement in its
  // container (the handle then refers to it); none without a node, or without a container to replace it in.
  Value* NodeAsKind(ValueKind kind);

  Value* parent_ = nullptr;
  Value* node_ = nullptr;
};

}  // namespace VqJsonEx
