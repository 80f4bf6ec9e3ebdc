/*
 * Turns JSON text into the runtime's value tree. A jsoncpp reader set up by MakeRfcReader parses
 * the whole text into a Json::Value. ToCefValue then walks that value recursively, building lists
 * for arrays, dictionaries for objects and plain values for the rest, with keys and strings
 * converted from UTF-8 to wide text. ReadWithJsoncpp turns any parse refusal, or anything jsoncpp
 * throws, into a null result.
 */
#include "browser/jsoncpp_value_reader.h"

#include <json/json.h>

#include <exception>
#include <memory>
#include <string>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_list_value.h"
#include "browser/cef_value_maker.h"
#include "platform/text/text.h"

namespace {

// Declared ahead because the two container builders below recurse through it.
CefRefPtr<CefValue> ToCefValue(const Json::Value& json);

std::wstring WideText(const char* start, const char* end) {
  // Takes a byte range rather than a NUL-terminated pointer, so a key or string holding an escaped
  // NUL keeps everything after it.
  return platform::text::Utf8ToWide(std::string_view(start, static_cast<size_t>(end - start)));
}

CefRefPtr<CefValue> ToCefDictionary(const Json::Value& json) {
  auto dictionary = CefDictionaryValue::Create();
  for (auto it = json.begin(); it != json.end(); ++it) {
    const char* end = nullptr;
    const char* start = it.memberName(&end);
    CefValueAdoption::Add(*dictionary, WideText(start, end), ToCefValue(*it));
  }
  return CefValueAdoption::Wrap(std::move(dictionary));
}

CefRefPtr<CefValue> ToCefList(const Json::Value& json) {
  auto list = CefListValue::Create();
  for (const Json::Value& item : json) CefValueAdoption::Append(*list, ToCefValue(item));
  return CefValueAdoption::Wrap(std::move(list));
}

CefRefPtr<CefValue> ToCefValue(const Json::Value& json) {
  if (json.type() == Json::arrayValue) return ToCefList(json);
  if (json.type() == Json::objectValue) return ToCefDictionary(json);
  auto value = CefValue::Create();
  switch (json.type()) {
    case Json::booleanValue:
      value->SetBool(json.asBool());
      break;
    case Json::intValue:
    case Json::uintValue:
      // jsoncpp calls 12.0 an int too; only the integer kinds get here, and only the int32 range stays int.
      if (json.isInt()) {
        value->SetInt(json.asInt());
      } else {
        // For example, 3000000000 arrives as uintValue, fails isInt and is stored as the double
        // 3e9.
        value->SetDouble(json.asDouble());
      }
      break;
    case Json::realValue:
      value->SetDouble(json.asDouble());
      break;
    case Json::stringValue: {
      const char* start = nullptr;
      const char* end = nullptr;
      json.getString(&start, &end);
      value->SetString(WideText(start, end));
      break;
    }
    // A JSON null, or any other kind, leaves the value as CefValue::Create made it.
    default:
      break;
  }
  return value;
}

std::unique_ptr<Json::CharReader> MakeRfcReader(int maxDepth) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = false;
  builder["allowTrailingCommas"] = false;
  builder["strictRoot"] = false;
  builder["allowDroppedNullPlaceholders"] = false;
  builder["allowNumericKeys"] = false;
  builder["allowSingleQuotes"] = false;
  builder["stackLimit"] = maxDepth + 1;  // jsoncpp counts the innermost plain value as a level too
  // Refuses text after the root value, so "[1] 2" gives no value.
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  builder["allowSpecialFloats"] = false;
  builder["skipBom"] = true;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

CefRefPtr<CefValue> ReadWithJsoncpp(std::string_view text, int maxDepth) {
  // jsoncpp reports its own limits (nesting past the stack limit) and failed allocations by throwing; none of
  // that may leave this function.
  try {
    Json::Value root;
    std::string errors;
    // A fresh reader is built for each call. jsoncpp's error text is collected but not used, and a
    // refusal gives null.
    if (!MakeRfcReader(maxDepth)->parse(text.data(), text.data() + text.size(), &root, &errors)) return nullptr;
    return ToCefValue(root);
  } catch (const std::exception&) {
    return nullptr;
  }
}
