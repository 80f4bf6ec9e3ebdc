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

bool ValueObject::AddedOrder::operator()(std::size_t a, std::size_t b) const {
  return platform::text::CompareUtf16(object->members_[a].key, object->members_[b].key) < 0;
}

bool ValueObject::AddedOrder::operator()(std::size_t a, std::wstring_view b) const {
  return platform::text::CompareUtf16(object->members_[a].key, b) < 0;
}

bool ValueObject::AddedOrder::operator()(std::wstring_view a, std::size_t b) const {
  return platform::text::CompareUtf16(a, object->members_[b].key) < 0;
}

std::vector<ValueObject::Member>::const_iterator ValueObject::SortedEnd() const {
  return members_.begin() + static_cast<std::ptrdiff_t>(members_.size() - AddedCount());
}

const std::vector<ValueObject::Member>& ValueObject::Members() const {
  MergeAdded();
  return members_;
}

Value* ValueObject::Find(std::wstring_view key) const {
  const auto sortedEnd = SortedEnd();
  const auto it = std::lower_bound(members_.cbegin(), sortedEnd, key, KeyLess);
  if (it != sortedEnd && SameKey(it->key, key)) return it->value.get();
  if (!added_) return nullptr;
  const auto added = added_->find(key);
  return added != added_->end() ? members_[*added].value.get() : nullptr;
}

Value* ValueObject::FindOrInsertNull(std::wstring_view key) {
  if (Value* found = Find(key)) return found;
  const std::size_t position = members_.size();
  // A key after every other one (an object built in key order) keeps the array sorted as it is.
  const bool staysSorted = AddedCount() == 0 && (members_.empty() || KeyLess(members_.back(), key));
  members_.push_back(Member{std::wstring(key), Create(this, ValueKind::Null)});
  members_.back().value->SetIndex(position);
  if (staysSorted) return members_.back().value.get();
  if (!added_) added_ = std::make_unique<AddedSet>(AddedOrder{this});
  added_->insert(position);
  return members_.back().value.get();
}

Value* ValueObject::ReplaceChild(Value* old, ValueKind kind) {
  if (old->Kind() == kind) return old;
  const std::size_t index = old->Index();
  if (old->Container() != this || index >= members_.size() || members_[index].value.get() != old) return nullptr;
  members_[index].value = Create(this, kind);
  members_[index].value->SetIndex(index);
  return members_[index].value.get();
}

void ValueObject::MergeAdded() const {
  if (AddedCount() == 0) return;
  std::vector<Member> merged;
  merged.reserve(members_.size());
  const auto sortedEnd = static_cast<std::size_t>(SortedEnd() - members_.cbegin());
  std::size_t sorted = 0;
  auto added = added_->begin();
  // The keys of the two runs are disjoint: an insertion never adds a key that is already present.
  while (sorted < sortedEnd || added != added_->end()) {
    const bool takeSorted =
        added == added_->end() || (sorted < sortedEnd && MemberLess(members_[sorted], members_[*added]));
    merged.push_back(std::move(members_[takeSorted ? sorted++ : *added++]));
  }
  added_->clear();
  members_.swap(merged);
  Renumber();
}

void ValueObject::Renumber() const {
  for (std::size_t i = 0; i < members_.size(); ++i) members_[i].value->SetIndex(i);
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
  Renumber();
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
  MergeAdded();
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
