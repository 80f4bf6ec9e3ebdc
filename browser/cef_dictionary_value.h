#pragma once
// A dictionary of the runtime: text keys to values, kept in ascending order of the keys' UTF-16 code units
// (the order the runtime's writer emits). Readers of a missing key or of another kind give that kind's
// empty value. Set* store copies of containers; Get* of a container gives the held child itself.

#include <map>
#include <vector>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"
#include "browser/cef_value_type.h"
#include "platform/text/text.h"

class CefListValue;
class CefValue;

class CefDictionaryValue {
 public:
  using KeyList = std::vector<CefString>;

  static CefRefPtr<CefDictionaryValue> Create();

  bool IsSame(const CefRefPtr<CefDictionaryValue>& that) const { return that.get() == this; }
  bool IsEqual(const CefRefPtr<CefDictionaryValue>& that) const;
  // A deep copy; with excludeEmptyChildren, dictionaries and lists left empty are dropped.
  CefRefPtr<CefDictionaryValue> Copy(bool excludeEmptyChildren) const;

  size_t GetSize() const { return values_.size(); }
  bool Clear();
  bool HasKey(const CefString& key) const;
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key);

  CefValueType GetType(const CefString& key) const;
  // The held value itself, or null when the key is missing.
  CefRefPtr<CefValue> GetValue(const CefString& key) const;
  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  // Stores a copy of the value.
  bool SetValue(const CefString& key, const CefRefPtr<CefValue>& value);
  bool SetNull(const CefString& key);
  bool SetBool(const CefString& key, bool value);
  bool SetInt(const CefString& key, int value);
  bool SetDouble(const CefString& key, double value);
  bool SetString(const CefString& key, const CefString& value);
  bool SetDictionary(const CefString& key, const CefRefPtr<CefDictionaryValue>& value);
  bool SetList(const CefString& key, const CefRefPtr<CefListValue>& value);

  // Members in key order, for the writer and for walks that must not copy.
  using Members = std::map<CefString, CefRefPtr<CefValue>, platform::text::Utf16Less>;
  const Members& members() const { return values_; }

 private:
  friend class CefValueAdoption;

  bool Store(const CefString& key, CefRefPtr<CefValue> value);

  Members values_;
};
