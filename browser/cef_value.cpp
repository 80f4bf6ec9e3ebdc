/*
 * Implements CefValue over a std::variant whose alternative index maps to the value kind. Scalars
 * are read with get_if and fall back to their kind's empty value. Containers are held by shared
 * handle; they are deep-copied by SetDictionary, SetList and Copy, and compared by content in
 * IsEqual. CefValueAdoption skips those copies and moves a finished child straight into a value, a
 * dictionary or a list.
 */
#include "browser/cef_value.h"

#include "browser/cef_dictionary_value.h"
#include "browser/cef_list_value.h"
#include "browser/cef_value_maker.h"

CefRefPtr<CefValue> CefValue::Create() { return std::make_shared<CefValue>(); }

CefValueType CefValue::GetType() const {
  // The cases follow the order of the Data alternatives, so reordering the variant means changing
  // this switch too.
  switch (data_.index()) {
    case 0: return CefValueType::Null;
    case 1: return CefValueType::Bool;
    case 2: return CefValueType::Int;
    case 3: return CefValueType::Double;
    case 4: return CefValueType::String;
    case 5: return CefValueType::Dictionary;
    case 6: return CefValueType::List;
  }
  // This is reached only when the variant holds no alternative and its index is variant_npos.
  return CefValueType::Invalid;
}

bool CefValue::IsEqual(const CefRefPtr<CefValue>& that) const {
  if (!that) return false;
  if (that.get() == this) return true;
  if (GetType() != that->GetType()) return false;
  switch (GetType()) {
    // Containers are compared by content. Comparing data_ directly would compare the handle
    // addresses.
    case CefValueType::Dictionary: return GetDictionary()->IsEqual(that->GetDictionary());
    case CefValueType::List: return GetList()->IsEqual(that->GetList());
    // Scalars are compared with the variant's ==. The kinds already match here, so an int 3 never
    // meets a double 3.0.
    default: return data_ == that->data_;
  }
}

CefRefPtr<CefValue> CefValue::Copy() const {
  auto copy = Create();
  if (auto dictionary = GetDictionary()) {
    // The false option makes a deep copy that keeps empty children.
    copy->data_ = dictionary->Copy(false);
  } else if (auto list = GetList()) {
    copy->data_ = list->Copy();
  } else {
    // Scalars and strings are copied by value.
    copy->data_ = data_;
  }
  return copy;
}

bool CefValue::GetBool() const {
  const bool* value = std::get_if<bool>(&data_);
  return value ? *value : false;
}

int CefValue::GetInt() const {
  const int* value = std::get_if<int>(&data_);
  return value ? *value : 0;
}

double CefValue::GetDouble() const {
  if (const double* value = std::get_if<double>(&data_)) return *value;
  // An int is widened, e.g. 3 reads as 3.0.
  if (const int* value = std::get_if<int>(&data_)) return *value;
  return 0.0;
}

CefString CefValue::GetString() const {
  const CefString* value = std::get_if<CefString>(&data_);
  return value ? *value : CefString();
}

CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const {
  const auto* value = std::get_if<CefRefPtr<CefDictionaryValue>>(&data_);
  return value ? *value : nullptr;
}

CefRefPtr<CefListValue> CefValue::GetList() const {
  const auto* value = std::get_if<CefRefPtr<CefListValue>>(&data_);
  return value ? *value : nullptr;
}

bool CefValue::SetNull() {
  data_ = std::monostate();
  return true;
}

bool CefValue::SetBool(bool value) {
  data_ = value;
  return true;
}

bool CefValue::SetInt(int value) {
  data_ = value;
  return true;
}

bool CefValue::SetDouble(double value) {
  data_ = value;
  return true;
}

bool CefValue::SetString(const CefString& value) {
  data_ = value;
  return true;
}

bool CefValue::SetDictionary(const CefRefPtr<CefDictionaryValue>& value) {
  if (!value) return false;
  // A copy is stored, so the value never contains or shares the caller's container.
  data_ = value->Copy(false);
  return true;
}

bool CefValue::SetList(const CefRefPtr<CefListValue>& value) {
  if (!value) return false;
  data_ = value->Copy();
  return true;
}

CefRefPtr<CefValue> CefValueAdoption::Wrap(CefRefPtr<CefDictionaryValue> dictionary) {
  auto value = CefValue::Create();
  // The handle is taken as it is, with no copy. A caller that kept the handle still shares the
  // container.
  value->data_ = std::move(dictionary);
  return value;
}

CefRefPtr<CefValue> CefValueAdoption::Wrap(CefRefPtr<CefListValue> list) {
  auto value = CefValue::Create();
  value->data_ = std::move(list);
  return value;
}

void CefValueAdoption::Add(CefDictionaryValue& dictionary, const CefString& key, CefRefPtr<CefValue> value) {
  // This replaces any value already held under key.
  dictionary.values_[key] = std::move(value);
}

void CefValueAdoption::Append(CefListValue& list, CefRefPtr<CefValue> value) {
  list.values_.push_back(std::move(value));
}
