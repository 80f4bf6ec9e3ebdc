#pragma once
// Inside the value classes and the JSON reader: values put together without the copies the public setters make.

#include "browser/cef_dictionary_value.h"
#include "browser/cef_list_value.h"
#include "browser/cef_value.h"

// A new value set up completely before a container takes it in.
template <class Setter>
CefRefPtr<CefValue> MakeCefValue(Setter set) {
  auto value = CefValue::Create();
  set(*value);
  return value;
}

// Hands a finished child to its new parent as it is. The public setters copy containers so that a caller never
// shares a child with the tree; a builder that gives up its child needs no copy, and copying at every level of a
// nested text would cost its depth times its size.
class CefValueAdoption {
 public:
  static CefRefPtr<CefValue> Wrap(CefRefPtr<CefDictionaryValue> dictionary);
  static CefRefPtr<CefValue> Wrap(CefRefPtr<CefListValue> list);
  static void Add(CefDictionaryValue& dictionary, const CefString& key, CefRefPtr<CefValue> value);
  static void Append(CefListValue& list, CefRefPtr<CefValue> value);
};
