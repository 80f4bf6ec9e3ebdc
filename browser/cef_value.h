#pragma once
// One value of the runtime: null, bool, 32-bit int, double, string, dictionary or list.
// Readers never fail: asking for another kind than the one held gives that kind's empty value
// (GetInt of a string is 0, GetString of an int is ""). Values are used from one thread at a time.

#include <variant>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"
#include "browser/cef_value_type.h"

class CefDictionaryValue;
class CefListValue;

class CefValue {
 public:
  // A new value of kind null.
  static CefRefPtr<CefValue> Create();

  CefValueType GetType() const;
  bool IsSame(const CefRefPtr<CefValue>& that) const { return that.get() == this; }
  bool IsEqual(const CefRefPtr<CefValue>& that) const;
  CefRefPtr<CefValue> Copy() const;

  bool GetBool() const;
  int GetInt() const;
  // An int reads as the same number; other kinds read as 0.
  double GetDouble() const;
  CefString GetString() const;
  // The held container itself (changes through it change this value), or null for another kind.
  CefRefPtr<CefDictionaryValue> GetDictionary() const;
  CefRefPtr<CefListValue> GetList() const;

  bool SetNull();
  bool SetBool(bool value);
  bool SetInt(int value);
  bool SetDouble(double value);
  bool SetString(const CefString& value);
  // Containers are stored as copies, so a value never holds itself and never shares a child with its caller.
  bool SetDictionary(const CefRefPtr<CefDictionaryValue>& value);
  bool SetList(const CefRefPtr<CefListValue>& value);

 private:
  friend class CefValueAdoption;

  using Data = std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefDictionaryValue>,
                            CefRefPtr<CefListValue>>;
  Data data_;
};
