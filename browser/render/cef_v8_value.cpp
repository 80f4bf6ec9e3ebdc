#include "browser/render/cef_v8_value.h"

#include <jsc/jsc.h>

#include <cmath>
#include <limits>
#include <memory>

#include "browser/render/cef_v8_context.h"
#include "browser/render/v8_context_stack.h"

namespace {

JSCContext* CurrentJsc() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->jsc() : nullptr;
}

CefRefPtr<CefV8Value> Adopt(JSCValue* value) {
  if (!value) return nullptr;
  auto wrapped = std::make_shared<CefV8Value>(value);
  g_object_unref(value);
  return wrapped;
}

struct NativeFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
};

JSCValue* CallNative(GPtrArray* arguments, gpointer data) {
  auto* function = static_cast<NativeFunction*>(data);
  JSCContext* jsc = jsc_context_get_current();
  cefrt::ScopedCurrentContext current(jsc);
  CefV8ValueList list;
  for (guint i = 0; arguments && i < arguments->len; ++i)
    list.push_back(std::make_shared<CefV8Value>(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  CefRefPtr<CefV8Handler> handler = function->handler;
  const bool handled = handler && handler->Execute(function->name, nullptr, list, retval, exception);
  if (handled && !exception.empty()) {
    jsc_context_throw(jsc, exception.ToString().c_str());
    return jsc_value_new_undefined(jsc);
  }
  if (!handled && !exception.empty()) g_printerr("render: %s refused: %s\n", function->name.ToString().c_str(),
                                                 exception.ToString().c_str());
  if (handled && retval && retval->jsc()) return JSC_VALUE(g_object_ref(retval->jsc()));
  return jsc_value_new_undefined(jsc);
}

}  // namespace

CefV8Value::CefV8Value(JSCValue* value) : value_(value ? JSC_VALUE(g_object_ref(value)) : nullptr) {}

CefV8Value::~CefV8Value() {
  if (value_) g_object_unref(value_);
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_undefined(jsc)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_boolean(jsc, value)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_number(jsc, value)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  JSCContext* jsc = CurrentJsc();
  if (!jsc) return nullptr;
  // Through bytes, so a text with NUL characters arrives whole.
  const std::string text = value.ToString();
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  CefRefPtr<CefV8Value> made = Adopt(jsc_value_new_string_from_bytes(jsc, bytes));
  g_bytes_unref(bytes);
  return made;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>, CefRefPtr<CefV8Interceptor>) {
  JSCContext* jsc = CurrentJsc();
  return jsc ? Adopt(jsc_value_new_object(jsc, nullptr, nullptr)) : nullptr;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  JSCContext* jsc = CurrentJsc();
  if (!jsc || !handler) return nullptr;
  // The script engine owns the binding from here and drops it with the function.
  auto function = std::make_unique<NativeFunction>(NativeFunction{name, std::move(handler)});
  return Adopt(jsc_value_new_function_variadic(
      jsc, name.ToString().c_str(), G_CALLBACK(CallNative), function.release(),
      [](gpointer data) { std::unique_ptr<NativeFunction>(static_cast<NativeFunction*>(data)); }, JSC_TYPE_VALUE));
}

bool CefV8Value::IsUndefined() const { return value_ && jsc_value_is_undefined(value_); }
bool CefV8Value::IsNull() const { return value_ && jsc_value_is_null(value_); }
bool CefV8Value::IsBool() const { return value_ && jsc_value_is_boolean(value_); }
bool CefV8Value::IsString() const { return value_ && jsc_value_is_string(value_); }
bool CefV8Value::IsObject() const { return value_ && jsc_value_is_object(value_); }
bool CefV8Value::IsFunction() const { return value_ && jsc_value_is_function(value_); }

bool CefV8Value::IsInt() const {
  if (!value_ || !jsc_value_is_number(value_)) return false;
  const double number = jsc_value_to_double(value_);
  return std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
         number <= std::numeric_limits<int32_t>::max();
}

// JavaScriptCore keeps one wrapper per script value and context, so the same object has the same wrapper.
bool CefV8Value::IsSame(const CefRefPtr<CefV8Value>& that) const {
  return that && value_ && value_ == that->value_;
}

bool CefV8Value::GetBoolValue() const { return value_ && jsc_value_to_boolean(value_); }
int32_t CefV8Value::GetIntValue() const { return value_ ? jsc_value_to_int32(value_) : 0; }

CefString CefV8Value::GetStringValue() const {
  if (!IsString()) return CefString();
  GBytes* bytes = jsc_value_to_string_as_bytes(value_);
  if (!bytes) return CefString();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  CefString result{std::string(data ? data : "", size)};
  g_bytes_unref(bytes);
  return result;
}

bool CefV8Value::HasValue(const CefString& key) const {
  return IsObject() && jsc_value_object_has_property(value_, key.ToString().c_str());
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString& key) const {
  if (!IsObject()) return nullptr;
  return Adopt(jsc_value_object_get_property(value_, key.ToString().c_str()));
}

bool CefV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, CefV8PropertyAttribute attribute) {
  if (!IsObject() || !value || !value->value_) return false;
  int flags = 0;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
  jsc_value_object_define_property_data(value_, key.ToString().c_str(), static_cast<JSCValuePropertyFlags>(flags),
                                        value->value_);
  return true;
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) {
  if (!IsFunction()) return nullptr;
  JSCContext* jsc = jsc_value_get_context(value_);
  std::vector<JSCValue*> raw;
  for (const auto& argument : arguments) raw.push_back(argument ? argument->value_ : jsc_value_new_undefined(jsc));
  JSCValue* result = nullptr;
  if (object && object->IsObject()) {
    // A receiver: call through Function.prototype.call.
    std::vector<JSCValue*> with_receiver{object->value_};
    with_receiver.insert(with_receiver.end(), raw.begin(), raw.end());
    result = jsc_value_object_invoke_methodv(value_, "call", static_cast<guint>(with_receiver.size()),
                                             with_receiver.data());
  } else {
    result = jsc_value_function_callv(value_, static_cast<guint>(raw.size()), raw.data());
  }
  for (size_t i = 0; i < arguments.size(); ++i)
    if (!arguments[i]) g_object_unref(raw[i]);
  if (jsc_context_get_exception(jsc)) {
    jsc_context_clear_exception(jsc);
    if (result) g_object_unref(result);
    return nullptr;
  }
  return Adopt(result);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  if (!context || !context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = ExecuteFunction(std::move(object), arguments);
  context->Exit();
  return result;
}
