#include "foundation/vqjson/value_object.h"

#include <utility>

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"

namespace VqJsonEx {

Value* ValueObject::Find(std::wstring_view key) const {
  const auto it = members_.find(key);
  return it == members_.end() ? nullptr : it->second.get();
}

Value* ValueObject::FindOrInsertNull(std::wstring_view key) {
  auto it = members_.find(key);
  if (it == members_.end()) {
    it = members_.try_emplace(std::wstring(key)).first;
    it->second = Create(this, ValueKind::Null);
    it->second->SetEntry(&*it);
  }
  return it->second.get();
}

Value* ValueObject::ReplaceChild(Value* old, ValueKind kind) {
  if (old->Kind() == kind) return old;
  MemberEntry* entry = old->Entry();
  if (old->Container() != this || entry == nullptr || entry->second.get() != old) return nullptr;
  entry->second = Create(this, kind);
  entry->second->SetEntry(entry);
  return entry->second.get();
}

void ValueObject::Store(std::wstring&& key, std::unique_ptr<Value> value) {
  // Texts this program wrote list their keys in order, so the end is the usual place.
  auto it = members_.try_emplace(members_.end(), std::move(key));
  it->second = std::move(value);
  it->second->SetEntry(&*it);
}

bool ValueObject::Parse(ParseCursor& cursor) {
  std::wstring key;
  return cursor.ReadList(L'{', L'}', ErrorCode::ExpectObjectOpen, [&] {
    if (!cursor.ReadString(key)) return false;
    cursor.SkipBlanks();
    if (!cursor.PeekIs(L':')) return cursor.FailHere(ErrorCode::ExpectColon);
    cursor.Advance();
    std::unique_ptr<Value> value = ParseContained(this, cursor);
    if (!value) return false;
    Store(std::move(key), std::move(value));
    return true;
  });
}

bool ValueObject::Write(std::wstring& out) const {
  out.push_back(L'{');
  bool first = true;
  for (const auto& [key, value] : members_) {
    if (!first) out.push_back(L',');
    first = false;
    WriteQuotedText(out, key);
    out.push_back(L':');
    value->Write(out);
  }
  out.push_back(L'}');
  return true;
}

}  // namespace VqJsonEx
