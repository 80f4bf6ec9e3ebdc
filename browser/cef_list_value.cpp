/*
 * Implements the list container as a vector of shared CefValue handles. The typed readers go
 * through GetValue and fall back to their kind's empty value. Every setter builds a complete
 * CefValue first, through MakeCefValue or Copy, and then Store appends it, grows the list with
 * nulls, or replaces an element. Copy and CopyWithoutEmptyChildren make deep copies, and the
 * second one drops containers that are empty after their own trimming.
 */
#include "browser/cef_list_value.h"

#include "browser/cef_dictionary_value.h"
#include "browser/cef_value.h"
#include "browser/cef_value_maker.h"

CefRefPtr<CefListValue> CefListValue::Create() { return std::make_shared<CefListValue>(); }

bool CefListValue::IsEqual(const CefRefPtr<CefListValue>& that) const {
  if (!that) return false;
  // A list is equal to itself without walking its elements.
  if (that.get() == this) return true;
  if (values_.size() != that->values_.size()) return false;
  for (size_t i = 0; i < values_.size(); ++i) {
    // Elements are compared by position, so the same values in another order are unequal.
    if (!values_[i]->IsEqual(that->values_[i])) return false;
  }
  return true;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  auto copy = Create();
  for (const auto& value : values_) copy->values_.push_back(value->Copy());
  return copy;
}

CefRefPtr<CefListValue> CefListValue::CopyWithoutEmptyChildren() const {
  auto copy = Create();
  for (const auto& value : values_) {
    if (auto dictionary = value->GetDictionary()) {
      // The dictionary is trimmed with its own option first, so emptiness is judged after nested
      // trimming. A dictionary holding only an empty list is therefore dropped.
      auto child = dictionary->Copy(true);
      // The child is appended at the current size, so dropped children leave no gaps. The public
      // setter copies it once more.
      if (child->GetSize() != 0) copy->SetDictionary(copy->GetSize(), child);
    } else if (auto list = value->GetList()) {
      auto child = list->CopyWithoutEmptyChildren();
      if (child->GetSize() != 0) copy->SetList(copy->GetSize(), child);
    } else {
      // Scalars and nulls are kept as copies.
      copy->values_.push_back(value->Copy());
    }
  }
  return copy;
}

bool CefListValue::SetSize(size_t size) {
  while (values_.size() < size) values_.push_back(CefValue::Create());
  values_.resize(size);
  return true;
}

bool CefListValue::Clear() {
  values_.clear();
  return true;
}

bool CefListValue::Remove(size_t index) {
  if (index >= values_.size()) return false;
  // Later elements shift down by one.
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetType() : CefValueType::Invalid;
}

CefRefPtr<CefValue> CefListValue::GetValue(size_t index) const {
  // An out-of-range index gives null, which each reader below turns into its kind's empty value.
  return index < values_.size() ? values_[index] : nullptr;
}

bool CefListValue::GetBool(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetBool() : false;
}

int CefListValue::GetInt(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetInt() : 0;
}

double CefListValue::GetDouble(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetDouble() : 0.0;
}

CefString CefListValue::GetString(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetString() : CefString();
}

CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  auto value = GetValue(index);
  return value ? value->GetList() : nullptr;
}

// The new value is complete before it goes in, so a container set into itself is copied as it was.
bool CefListValue::Store(size_t index, CefRefPtr<CefValue> value) {
  // Indices at or beyond max_size are refused, e.g. SIZE_MAX, where index + 1 would wrap to 0.
  if (index >= values_.max_size()) return false;
  if (index == values_.size()) {
    values_.push_back(std::move(value));  // the common case of a list filled in order
    return true;
  }
  // The list grows with nulls up to index, and then the null at index is overwritten.
  if (index > values_.size()) SetSize(index + 1);
  values_[index] = std::move(value);
  return true;
}

bool CefListValue::SetValue(size_t index, const CefRefPtr<CefValue>& value) {
  // A null value is refused. Otherwise a deep copy is stored, so the caller's value is never
  // shared with the list.
  return value && Store(index, value->Copy());
}

// A fresh value of kind null is stored.
bool CefListValue::SetNull(size_t index) { return Store(index, CefValue::Create()); }

bool CefListValue::SetBool(size_t index, bool value) {
  return Store(index, MakeCefValue([&](CefValue& v) { v.SetBool(value); }));
}

bool CefListValue::SetInt(size_t index, int value) {
  return Store(index, MakeCefValue([&](CefValue& v) { v.SetInt(value); }));
}

bool CefListValue::SetDouble(size_t index, double value) {
  return Store(index, MakeCefValue([&](CefValue& v) { v.SetDouble(value); }));
}

bool CefListValue::SetString(size_t index, const CefString& value) {
  return Store(index, MakeCefValue([&](CefValue& v) { v.SetString(value); }));
}

bool CefListValue::SetDictionary(size_t index, const CefRefPtr<CefDictionaryValue>& value) {
  // A null container is refused before anything is stored. CefValue::SetDictionary then stores a
  // copy.
  return value && Store(index, MakeCefValue([&](CefValue& v) { v.SetDictionary(value); }));
}

bool CefListValue::SetList(size_t index, const CefRefPtr<CefListValue>& value) {
  return value && Store(index, MakeCefValue([&](CefValue& v) { v.SetList(value); }));
}
