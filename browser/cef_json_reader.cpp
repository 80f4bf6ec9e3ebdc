#include <json/json.h>

#include <memory>
#include <string_view>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_json.h"
#include "browser/cef_list_value.h"
#include "platform/text/text.h"

// jsoncpp does the parsing; what it accepts beyond RFC 8259 (leading zeros, "1.", a lone "-", "+1", raw
// control characters in strings, invalid UTF-8) and nesting deeper than the runtime allows are refused by a
// scan of the text first.
namespace {

constexpr int kMaxDepth = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// number = [ "-" ] ( "0" / 1-9 *DIGIT ) [ "." 1*DIGIT ] [ ( "e" / "E" ) [ "-" / "+" ] 1*DIGIT ]
bool IsRfcNumber(std::string_view n) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < n.size() && IsDigit(n[i])) ++i;
    return i > start;
  };
  if (i < n.size() && n[i] == '-') ++i;
  if (i < n.size() && n[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n.size() && n[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '-' || n[i] == '+')) ++i;
    if (!digits()) return false;
  }
  return i == n.size();
}

// Skips the string that starts at the quote at i; false when it holds a raw control character or never ends.
bool SkipString(std::string_view text, size_t& i) {
  for (++i; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return false;
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      ++i;
      return true;
    }
  }
  return false;
}

bool PassesRfcScan(std::string_view text) {
  size_t i = 0;
  int depth = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
      ++i;
    } else if (c == ']' || c == '}') {
      --depth;
      ++i;
    } else if (c == '"') {
      if (!SkipString(text, i)) return false;
    } else if (IsLetter(c)) {
      while (i < text.size() && (IsLetter(text[i]) || IsDigit(text[i]))) ++i;
    } else if (IsNumberChar(c)) {
      size_t start = i;
      while (i < text.size() && IsNumberChar(text[i])) ++i;
      if (!IsRfcNumber(text.substr(start, i - start))) return false;
    } else {
      ++i;
    }
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  return platform::text::WideToUtf8(platform::text::Utf8ToWide(text)) == text;
}

CefRefPtr<CefValue> ToCefValue(const Json::Value& json);

CefRefPtr<CefDictionaryValue> ToCefDictionary(const Json::Value& json) {
  auto dictionary = CefDictionaryValue::Create();
  for (auto it = json.begin(); it != json.end(); ++it) {
    const char* end = nullptr;
    const char* start = it.memberName(&end);
    std::string_view key(start, static_cast<size_t>(end - start));
    dictionary->SetValue(CefString(platform::text::Utf8ToWide(key)), ToCefValue(*it));
  }
  return dictionary;
}

CefRefPtr<CefListValue> ToCefList(const Json::Value& json) {
  auto list = CefListValue::Create();
  for (Json::ArrayIndex i = 0; i < json.size(); ++i) list->SetValue(i, ToCefValue(json[i]));
  return list;
}

CefRefPtr<CefValue> ToCefValue(const Json::Value& json) {
  auto value = CefValue::Create();
  switch (json.type()) {
    case Json::nullValue:
      break;
    case Json::booleanValue:
      value->SetBool(json.asBool());
      break;
    case Json::intValue:
    case Json::uintValue:
      // jsoncpp calls 12.0 an int too; only the integer kinds get here, and only the int32 range stays int.
      if (json.isInt()) {
        value->SetInt(json.asInt());
      } else {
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
      value->SetString(CefString(platform::text::Utf8ToWide(std::string_view(start, end - start))));
      break;
    }
    case Json::arrayValue:
      value->SetList(ToCefList(json));
      break;
    case Json::objectValue:
      value->SetDictionary(ToCefDictionary(json));
      break;
  }
  return value;
}

std::unique_ptr<Json::CharReader> MakeRfcReader() {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = false;
  builder["allowTrailingCommas"] = false;
  builder["strictRoot"] = false;
  builder["allowDroppedNullPlaceholders"] = false;
  builder["allowNumericKeys"] = false;
  builder["allowSingleQuotes"] = false;
  builder["stackLimit"] = kMaxDepth;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  builder["allowSpecialFloats"] = false;
  builder["skipBom"] = true;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

CefRefPtr<CefValue> CefParseJSON(const void* json, size_t jsonSize, CefJsonParserOptions) {
  if (!json) return nullptr;
  std::string_view text(static_cast<const char*>(json), jsonSize);
  if (!IsValidUtf8(text) || !PassesRfcScan(text)) return nullptr;
  Json::Value root;
  std::string errors;
  try {
    if (!MakeRfcReader()->parse(text.data(), text.data() + text.size(), &root, &errors)) return nullptr;
  } catch (const Json::Exception&) {
    return nullptr;  // the reader throws past its own limits; the scan above should have refused those first
  }
  return ToCefValue(root);
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json, CefJsonParserOptions options) {
  std::string utf8 = json.ToString();
  return CefParseJSON(utf8.data(), utf8.size(), options);
}
