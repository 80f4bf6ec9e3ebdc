#pragma once
// A script value of a render process (a JavaScriptCore value behind the runtime's V8-style API). Values are made in
// the current context: the one whose native function is running, or the one last entered.

#include <cstdint>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"
#include "browser/render/cef_v8_handler.h"

typedef struct _JSCValue JSCValue;
class CefV8Context;

enum CefV8PropertyAttribute {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 2,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 4,
};

class CefV8Accessor;
class CefV8Interceptor;

class CefV8Value {
 public:
  // Null when no context is current.
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor, CefRefPtr<CefV8Interceptor> interceptor);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  explicit CefV8Value(JSCValue* value);  // takes a reference of its own
  ~CefV8Value();
  CefV8Value(const CefV8Value&) = delete;
  CefV8Value& operator=(const CefV8Value&) = delete;

  bool IsValid() const { return value_ != nullptr; }
  bool IsUndefined() const;
  bool IsNull() const;
  bool IsBool() const;
  bool IsInt() const;
  bool IsString() const;
  bool IsObject() const;  // functions and arrays too
  bool IsFunction() const;
  bool IsSame(const CefRefPtr<CefV8Value>& that) const;

  bool GetBoolValue() const;
  int32_t GetIntValue() const;
  CefString GetStringValue() const;

  // Objects: GetValue gives undefined for a missing key; HasValue follows the prototype chain (the `in` test).
  bool HasValue(const CefString& key) const;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, CefV8PropertyAttribute attribute);

  // Calls the function with `object` as receiver (none: undefined); an exception the function throws is swallowed
  // and gives null.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments);
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments);

  JSCValue* jsc() const { return value_; }

 private:
  JSCValue* value_;
};
