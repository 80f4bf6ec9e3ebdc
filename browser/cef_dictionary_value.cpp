/*
 * Keeps a dictionary's members in one ordered map and builds every read and write on it. Getters
 * find the key through GetValue and fall back to an empty value when it is missing. Setters wrap
 * the value in a fresh CefValue and hand it to Store, which replaces any member already under the
 * key. Copy and IsEqual walk the map in key order; the pruning copy works together with the list's
 * own pruning copy through the two helpers.
 */
#include "browser/cef_dictionary_value.h"

#include "browser/cef_list_value.h"
#include "browser/cef_value.h"
#include "browser/cef_value_maker.h"

namespace {

// Only containers can count as empty, so a null or zero scalar is never pruned by Copy(true).
bool IsEmptyContainer(const CefValue& value) {
  if (auto dictionary = value.GetDictionary()) return dictionary->GetSize() == 0;
  if (auto list = value.GetList()) return list->GetSize() == 0;
  return false;
}

// Prunes at every depth: a dictionary child goes back through Copy(true) and a list child through
// the list's own pruning copy, while a scalar is copied as it is.
CefRefPtr<CefValue> CopyWithoutEmptyChildren(const CefValue& value) {
  auto copy = CefValue::Create();
  if (auto dictionary = value.GetDictionary()) {
    copy->SetDictionary(dictionary->Copy(true));
  } else if (auto list = value.GetList()) {
    copy->SetList(list->CopyWithoutEmptyChildren());
  } else {
    return value.Copy();
  }
  return copy;
}

}  // namespace

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return std::make_shared<CefDictionaryValue>(); }

// Both maps use the same key order, so equal dictionaries of equal size line up member by member
// and one parallel walk is enough; the sizes are checked first so `other` cannot run past the end.
bool CefDictionaryValue::IsEqual(const CefRefPtr<CefDictionaryValue>& that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  if (values_.size() != that->values_.size()) return false;
  auto other = that->values_.begin();
  for (const auto& [key, value] : values_) {
    if (key != other->first || !value->IsEqual(other->second)) return false;
    ++other;
  }
  return true;
}

// A child is tested after its own pruning, so emptiness bubbles up: {"a":{"b":{}},"c":1} gives
// {"c":1}, because "b" is dropped, which leaves "a" as {}, and "a" is dropped too.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool excludeEmptyChildren) const {
  auto copy = Create();
  for (const auto& [key, value] : values_) {
    if (!excludeEmptyChildren) {
      copy->values_.emplace(key, value->Copy());
      continue;
    }
    auto child = CopyWithoutEmptyChildren(*value);
    if (!IsEmptyContainer(*child)) copy->values_.emplace(key, child);
  }
  return copy;
}

bool CefDictionaryValue::Clear() {
  values_.clear();
  return true;
}

bool CefDictionaryValue::HasKey(const CefString& key) const { return values_.count(key) != 0; }

bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  keys.clear();
  for (const auto& member : values_) keys.push_back(member.first);
  return true;
}

bool CefDictionaryValue::Remove(const CefString& key) { return values_.erase(key) != 0; }

CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetType() : CefValueType::Invalid;
}

CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const {
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : found->second;
}

// A missing key reads as false here, 0 and 0.0 in GetInt and GetDouble, and empty or null in the
// getters below.
bool CefDictionaryValue::GetBool(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetBool() : false;
}

int CefDictionaryValue::GetInt(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetInt() : 0;
}

double CefDictionaryValue::GetDouble(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetDouble() : 0.0;
}

CefString CefDictionaryValue::GetString(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetString() : CefString();
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  auto value = GetValue(key);
  return value ? value->GetList() : nullptr;
}

// The new value is complete before it goes in, so a container set into itself is copied as it was.
bool CefDictionaryValue::Store(const CefString& key, CefRefPtr<CefValue> value) {
  values_[key] = std::move(value);
  return true;
}

// A null value is refused with false, and nothing is stored or removed.
bool CefDictionaryValue::SetValue(const CefString& key, const CefRefPtr<CefValue>& value) {
  return value && Store(key, value->Copy());
}

// Stores a fresh value from CefValue::Create, replacing whatever the key held.
bool CefDictionaryValue::SetNull(const CefString& key) { return Store(key, CefValue::Create()); }

bool CefDictionaryValue::SetBool(const CefString& key, bool value) {
  return Store(key, MakeCefValue([&](CefValue& v) { v.SetBool(value); }));
}

bool CefDictionaryValue::SetInt(const CefString& key, int value) {
  return Store(key, MakeCefValue([&](CefValue& v) { v.SetInt(value); }));
}

bool CefDictionaryValue::SetDouble(const CefString& key, double value) {
  return Store(key, MakeCefValue([&](CefValue& v) { v.SetDouble(value); }));
}

bool CefDictionaryValue::SetString(const CefString& key, const CefString& value) {
  return Store(key, MakeCefValue([&](CefValue& v) { v.SetString(value); }));
}

// A null dictionary is refused with false; the same holds for SetList below.
bool CefDictionaryValue::SetDictionary(const CefString& key, const CefRefPtr<CefDictionaryValue>& value) {
  return value && Store(key, MakeCefValue([&](CefValue& v) { v.SetDictionary(value); }));
}

bool CefDictionaryValue::SetList(const CefString& key, const CefRefPtr<CefListValue>& value) {
  return value && Store(key, MakeCefValue([&](CefValue& v) { v.SetList(value); }));
}
