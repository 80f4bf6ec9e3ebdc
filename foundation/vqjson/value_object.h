#pragma once
// An object: members kept sorted by the UTF-16 code units of their keys, which is also the order the
// writer lists them in. Keys are unique; a later member with the same key replaces the earlier one.
// The members sit in one sorted array: lookups are binary searches, reading by position is direct, and
// a parsed object costs one allocation for all its entries.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/vqjson/value.h"

namespace VqJsonEx {

class ValueObject : public Value {
 public:
  struct Member {
    std::wstring key;
    std::unique_ptr<Value> value;
  };

  explicit ValueObject(Value* container) : Value(container, ValueKind::Object) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;

  std::size_t Size() const { return members_.size(); }
  const std::vector<Member>& Members() const { return members_; }
  Value* Find(std::wstring_view key) const;
  // The member under the key, a new null one when the key is missing.
  Value* FindOrInsertNull(std::wstring_view key);
  // The member value replaced in place by an empty value of the kind; the old value is deleted.
  // The old value itself when it has the kind already; none when it is not a member here.
  Value* ReplaceChild(Value* old, ValueKind kind);

 private:
  std::vector<Member>::const_iterator LowerBound(std::wstring_view key) const;
  // After parsing: members in key order, of equal keys only the last one read.
  void SortParsedMembers();
  void RenumberFrom(std::size_t first);

  std::vector<Member> members_;
};

}  // namespace VqJsonEx
