/*
 * Wraps JavaScriptCore values for the runtime, with each wrapper holding one reference. The Create
 * functions build values in the current context from the context stack and give null outside any
 * context. CreateFunction binds a CefV8Handler that CallNative invokes with the calling context
 * made current; CallNative turns the handler's answer into a return value or a thrown error.
 * Strings are read back through JSON.stringify and decoded by JsonStringText, so lone surrogates
 * come back as U+FFFD.
 */
#include "browser/render/cef_v8_value.h"

#include <jsc/jsc.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/render/cef_v8_context.h"
#include "browser/render/v8_context_stack.h"
#include "platform/text/text.h"

namespace {

JSCContext* CurrentJsc() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context ? context->jsc() : nullptr;
}

// Used for values a JavaScriptCore call returned with a reference owned by the caller. The wrapper
// takes its own reference and the returned one is dropped, leaving one.
CefRefPtr<CefV8Value> Adopt(JSCValue* value) {
  if (!value) return nullptr;
  auto wrapped = std::make_shared<CefV8Value>(value);
  g_object_unref(value);
  return wrapped;
}

// The UTF-16 unit of the "\\uXXXX" escape at `i`, or -1.
int EscapedUnit(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text of a JSON string literal; a surrogate escape out of its pair becomes U+FFFD. Nothing when `json` is not
// a string literal.
std::optional<std::wstring> JsonStringText(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  const std::string_view body = json.substr(1, json.size() - 2);
  std::wstring text;
  size_t run = 0;  // start of the characters not yet taken
  // The next search starts after the last escape taken, so the character after an escaped
  // backslash is never read as a new escape.
  for (size_t i = body.find('\\'); i != std::string_view::npos; i = body.find('\\', run)) {
    text += platform::text::Utf8ToWide(body.substr(run, i - run));
    // A backslash as the body's last character has nothing to escape.
    if (i + 1 >= body.size()) return std::nullopt;
    static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
    if (const size_t at = kFrom.find(body[i + 1]); at != std::string_view::npos) {
      // Escapes are matched by position: 'n' is at index 5 of kFrom and becomes kTo[5], a newline.
      text += static_cast<wchar_t>(kTo[at]);
      run = i + 2;
      continue;
    }
    const int unit = EscapedUnit(body, i);
    if (unit < 0) return std::nullopt;
    run = i + 6;
    if (const int low = EscapedUnit(body, run); IsHighSurrogate(unit) && IsLowSurrogate(low)) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      run += 6;
    } else {
      // A high surrogate with no low one after it is replaced on its own, and whatever followed is
      // read as its own escape on the next turn.
      text += IsHighSurrogate(unit) || IsLowSurrogate(unit) ? platform::text::kReplacementChar
                                                            : static_cast<wchar_t>(unit);
    }
  }
  text += platform::text::Utf8ToWide(body.substr(run));
  return text;
}

struct NativeFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
};

JSCValue* CallNative(GPtrArray* arguments, gpointer data) {
  auto* function = static_cast<NativeFunction*>(data);
  JSCContext* jsc = jsc_context_get_current();
  // Makes the calling context current for the handler, so the Create functions it calls build in
  // that context.
  cefrt::ScopedCurrentContext current(jsc);
  CefV8ValueList list;
  // Each argument gets a wrapper with its own reference; the array itself stays JavaScriptCore's.
  for (guint i = 0; arguments && i < arguments->len; ++i)
    list.push_back(std::make_shared<CefV8Value>(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  CefRefPtr<CefV8Handler> handler = function->handler;
  // A null handler counts as not handled.
  const bool handled = handler && handler->Execute(function->name, nullptr, list, retval, exception);
  if (handled && !exception.empty()) {
    jsc_context_throw(jsc, exception.ToString().c_str());
    return jsc_value_new_undefined(jsc);
  }
  if (!handled && !exception.empty()) g_printerr("render: %s refused: %s\n", function->name.ToString().c_str(),
                                                 exception.ToString().c_str());
  // Hands the engine a new reference for it to own. A retval left empty, or wrapping no value,
  // gives undefined.
  if (handled && retval && retval->jsc()) return JSC_VALUE(g_object_ref(retval->jsc()));
  return jsc_value_new_undefined(jsc);
}

}  // namespace

// Accepts null; every Is check is then false and the getters give their empty results.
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
  // The destroy callback wraps the pointer in a unique_ptr that dies at once, deleting the binding
  // and its handler reference. Because the function is variadic, CallNative receives every call
  // argument in one array.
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
  // Only whole numbers in int32 range pass: 3.0 does, 3.5 and 2147483648 do not, and NaN fails
  // because it never equals itself.
  return std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
         number <= std::numeric_limits<int32_t>::max();
}

// JavaScriptCore keeps one wrapper per script value and context, so the same object has the same wrapper.
bool CefV8Value::IsSame(const CefRefPtr<CefV8Value>& that) const {
  return that && value_ && value_ == that->value_;
}

bool CefV8Value::GetBoolValue() const { return value_ && jsc_value_to_boolean(value_); }
int32_t CefV8Value::GetIntValue() const { return value_ ? jsc_value_to_int32(value_) : 0; }

// JavaScriptCore's own UTF-8 conversion stops at a surrogate out of its pair, so the text is taken through
// JSON.stringify, which writes such a surrogate as an escape (and every other character as itself).
CefString CefV8Value::GetStringValue() const {
  if (!IsString()) return CefString();
  char* json = jsc_value_to_json(value_, 0);
  if (!json) return CefString();
  std::optional<std::wstring> text = JsonStringText(json);
  g_free(json);
  return text ? CefString(std::move(*text)) : CefString();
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
  // Each CEF attribute removes one JavaScriptCore flag. No attributes gives a writable,
  // enumerable, configurable property, while READONLY with DONTENUM leaves only configurable.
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
  // A null argument becomes a fresh undefined made here; the others are borrowed from their
  // wrappers.
  for (const auto& argument : arguments) raw.push_back(argument ? argument->value_ : jsc_value_new_undefined(jsc));
  JSCValue* result = nullptr;
  if (object && object->IsObject()) {
    // A receiver: call through Function.prototype.call.
    std::vector<JSCValue*> with_receiver{object->value_};
    with_receiver.insert(with_receiver.end(), raw.begin(), raw.end());
    // The receiver goes first, as Function.prototype.call expects. A receiver that is not an
    // object is ignored and the function is called plainly.
    result = jsc_value_object_invoke_methodv(value_, "call", static_cast<guint>(with_receiver.size()),
                                             with_receiver.data());
  } else {
    result = jsc_value_function_callv(value_, static_cast<guint>(raw.size()), raw.data());
  }
  // Only the undefined values made above are released, since the borrowed ones still belong to
  // their wrappers.
  for (size_t i = 0; i < arguments.size(); ++i)
    if (!arguments[i]) g_object_unref(raw[i]);
  if (jsc_context_get_exception(jsc)) {
    // A thrown exception is cleared and gives null, the same result as calling something that is
    // not a function.
    jsc_context_clear_exception(jsc);
    if (result) g_object_unref(result);
    return nullptr;
  }
  return Adopt(result);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList& arguments) {
  // Entering first makes GetCurrentContext return this context during the call, so Create
  // functions used there build in it. An invalid context returns null without calling the
  // function.
  if (!context || !context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = ExecuteFunction(std::move(object), arguments);
  context->Exit();
  return result;
}
