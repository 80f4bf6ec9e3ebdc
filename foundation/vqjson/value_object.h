#pragma once
// An object: members kept in the order of the UTF-16 code units of their keys, which is also the order the
// writer lists them in. Keys are unique; a later member with the same key replaces the earlier one.
//
// The members sit in one array. A parsed object is sorted once when its closing brace is read. A member
// added later goes to the end of the array, and an ordered index of those added members answers lookups,
// so building an object member by member costs a logarithmic step per member rather than a shift of
// everything after it. The first reader that needs the key order (the writer, MemberAt, the member list)
// merges the added members in, in one linear pass; a member's position is its index in the array at any time.
// So ordered reads between single insertions cost a merge each: a caller builds first, then reads.

#include <cstddef>
#include <memory>
#include <set>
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
  // The members in key order.
  const std::vector<Member>& Members() const;
  Value* Find(std::wstring_view key) const;
  // The member under the key, a new null one when the key is missing.
  Value* FindOrInsertNull(std::wstring_view key);
  // The member value replaced in place by an empty value of the kind; the old value is deleted.
  // The old value itself when it has the kind already; none when it is not a member here.
  Value* ReplaceChild(Value* old, ValueKind kind);

 private:
  // Orders the positions of added members by their keys, and finds a key among them.
  struct AddedOrder {
    using is_transparent = void;
    bool operator()(std::size_t a, std::size_t b) const;
    bool operator()(std::size_t a, std::wstring_view b) const;
    bool operator()(std::wstring_view a, std::size_t b) const;
    const ValueObject* object;
  };

  using AddedSet = std::set<std::size_t, AddedOrder>;

  std::size_t AddedCount() const { return added_ ? added_->size() : 0; }
  // The end of the members in key order; the added ones follow it.
  std::vector<Member>::const_iterator SortedEnd() const;
  // Brings the added members into key order; a no-op when there are none.
  void MergeAdded() const;
  // After parsing: members in key order, of equal keys only the last one read.
  void SortParsedMembers();
  void Renumber() const;

  // Mutable because reading in key order may merge: a document is used by one thread at a time.
  mutable std::vector<Member> members_;
  // Positions of the members added since the last merge; they all lie past the sorted ones. Made on the first
  // insertion out of order: most objects are parsed and never get one.
  mutable std::unique_ptr<AddedSet> added_;
};

}  // namespace VqJsonEx
