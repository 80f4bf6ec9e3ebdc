#pragma once
// A list of the runtime's values. Readers of a missing index or of another kind give that kind's empty value;
// setting past the end grows the list with nulls (an index the list could never reach is refused). Set* store
// copies of containers; Get* of a container gives the held child itself.

#include <vector>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"
#include "browser/cef_value_type.h"

class CefDictionaryValue;
class CefValue;

class CefListValue {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsSame(const CefRefPtr<CefListValue>& that) const { return that.get() == this; }
  bool IsEqual(const CefRefPtr<CefListValue>& that) const;
  CefRefPtr<CefListValue> Copy() const;
  // Drops dictionaries and lists left empty (the list form of the dictionary's copy option).
  CefRefPtr<CefListValue> CopyWithoutEmptyChildren() const;

  bool SetSize(size_t size);
  size_t GetSize() const { return values_.size(); }
  bool Clear();
  bool Remove(size_t index);

  CefValueType GetType(size_t index) const;
  CefRefPtr<CefValue> GetValue(size_t index) const;
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;

  bool SetValue(size_t index, const CefRefPtr<CefValue>& value);
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const CefString& value);
  bool SetDictionary(size_t index, const CefRefPtr<CefDictionaryValue>& value);
  bool SetList(size_t index, const CefRefPtr<CefListValue>& value);

  const std::vector<CefRefPtr<CefValue>>& items() const { return values_; }

 private:
  friend class CefValueAdoption;

  bool Store(size_t index, CefRefPtr<CefValue> value);

  std::vector<CefRefPtr<CefValue>> values_;
};
