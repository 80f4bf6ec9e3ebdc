#pragma once
// An object: members kept in ascending order of their keys' UTF-16 code units, which is also the order
// the writer lists them in. Keys are unique; a later member with the same key replaces the earlier one.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/vqjson/value.h"
#include "platform/text/text.h"

namespace VqJsonEx {

class ValueObject : public Value {
 public:
  using MemberMap = std::map<std::wstring, std::unique_ptr<Value>, platform::text::Utf16Less>;

  explicit ValueObject(Value* container) : Value(container, ValueKind::Object) {}

  bool Parse(ParseCursor& cursor) override;
  bool Write(std::wstring& out) const override;

  std::size_t Size() const { return members_.size(); }
  const MemberMap& Members() const { return members_; }
  Value* Find(std::wstring_view key) const;
  // The member under the key, a new null one when the key is missing.
  Value* FindOrInsertNull(std::wstring_view key);
  // The member value replaced in place by an empty value of the kind; the old value is deleted.
  // The old value itself when it has the kind already; none when it is not a member here.
  Value* ReplaceChild(Value* old, ValueKind kind);

 private:
  void Store(std::wstring&& key, std::unique_ptr<Value> value);

  MemberMap members_;
};

}  // namespace VqJsonEx
