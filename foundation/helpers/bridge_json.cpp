/*
 * Converts between JSON text and the browser runtime's dictionary values, and builds the portal's
 * base address from the portal host setting.
 */
#include "foundation/helpers/bridge_json.h"

#include "browser/cef_json.h"
#include "browser/cef_value.h"
#include "foundation/config/product_settings.h"

CefRefPtr<CefDictionaryValue> JsonToCefDictionary(const std::wstring& text) {
  auto value = CefParseJSON(CefString(text), JSON_PARSER_RFC);
  // A parse failure gives a null value. Both that and a non-object fall back to an empty
  // dictionary, so callers always get a non-null dictionary to read.
  if (value && value->GetType() == VTYPE_DICTIONARY) return value->GetDictionary();
  return CefDictionaryValue::Create();
}

std::wstring CefDictionaryToJson(const CefRefPtr<CefDictionaryValue>& dictionary) {
  auto value = CefValue::Create();
  // A null dictionary is skipped, so the value is written without ever being set.
  if (dictionary) value->SetDictionary(dictionary);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT);
}

CefString GetPortalBaseUrl() {
  return CefString(L"https://" + foundation::GetProductSetting(foundation::ProductSetting::PortalHost) +
                   L"/chengchuanguanjia/");
}
