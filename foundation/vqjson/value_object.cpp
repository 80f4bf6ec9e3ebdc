#include "foundation/vqjson/value_object.h"

#include <algorithm>
#include <utility>

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"
#include "platform/text/text.h"

namespace VqJsonEx {
namespace {

bool KeyLess(const ValueObject::Member& member, std::wstring_view key) {
  return platform::text::CompareUtf16(member.key, key) < 0;
}

bool MemberLess(const ValueObject::Member& a, const ValueObject::Member& b) {
  return platform::text::CompareUtf16(a.key, b.key) < 0;
}

// Keys are the same when their UTF-16 units are, as for the peers: a character above U+FFFF and its two
// surrogates held apart name one member.
bool SameKey(std::wstring_view a, std::wstring_view b) { return platform::text::CompareUtf16(a, b) == 0; }

}  // namespace

std::vector<ValueObject::Member>::const_iterator ValueObject::LowerBound(std::wstring_view key) const {
  return std::lower_bound(members_.begin(), members_.end(), key, KeyLess);
}

Value* ValueObject::Find(std::wstring_view key) const {
  const auto it = LowerBound(key);
  return (it != members_.end() && SameKey(it->key, key)) ? it->value.get() : nullptr;
}

Value* ValueObject::FindOrInsertNull(std::wstring_view key) {
  const auto found = LowerBound(key);
  const auto position = static_cast<std::size_t>(found - members_.begin());
  if (found != members_.end() && SameKey(found->key, key)) return found->value.get();
  members_.insert(found, Member{std::wstring(key), Create(this, ValueKind::Null)});
  RenumberFrom(position);
  return members_[position].value.get();
}

Value* ValueObject::ReplaceChild(Value* old, ValueKind kind) {
  if (old->Kind() == kind) return old;
  const std::size_t index = old->Index();
  if (old->Container() != this || index >= members_.size() || members_[index].value.get() != old) return nullptr;
  members_[index].value = Create(this, kind);
  members_[index].value->SetIndex(index);
  return members_[index].value.get();
}

void ValueObject::RenumberFrom(std::size_t first) {
  for (std::size_t i = first; i < members_.size(); ++i) members_[i].value->SetIndex(i);
}

void ValueObject::SortParsedMembers() {
  // Texts this program wrote are in order already, with no key twice.
  const auto notAfter = [](const Member& a, const Member& b) { return !MemberLess(a, b); };
  if (std::adjacent_find(members_.begin(), members_.end(), notAfter) != members_.end()) {
    std::stable_sort(members_.begin(), members_.end(), MemberLess);
    // Among equal keys the one read last wins: keep the last of each run.
    std::vector<Member> unique;
    unique.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && SameKey(members_[i + 1].key, members_[i].key)) continue;
      unique.push_back(std::move(members_[i]));
    }
    members_.swap(unique);
  }
  RenumberFrom(0);
}

bool ValueObject::Parse(ParseCursor& cursor) {
  std::wstring key;
  const bool ok = cursor.ReadList(L'{', L'}', ErrorCode::ExpectObjectOpen, [&] {
    if (!cursor.ReadString(key)) return false;
    cursor.SkipBlanks();
    if (!cursor.PeekIs(L':')) return cursor.FailHere(ErrorCode::ExpectColon);
    cursor.Advance();
    std::unique_ptr<Value> value = ParseContained(this, cursor);
    if (!value) return false;
    // Records usually have a handful of members: one allocation instead of a doubling series.
    if (members_.empty()) members_.reserve(8);
    members_.push_back(Member{std::move(key), std::move(value)});
    return true;
  });
  if (ok) SortParsedMembers();
  return ok;
}

bool ValueObject::Write(std::wstring& out) const {
  out.push_back(L'{');
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i != 0) out.push_back(L',');
    WriteQuotedText(out, members_[i].key);
    out.push_back(L':');
    members_[i].value->Write(out);
  }
  out.push_back(L'}');
  return true;
}

}  // namespace VqJsonEx
