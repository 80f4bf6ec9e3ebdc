#pragma once
// The page bridge's JSON texts as the browser runtime's dictionaries, and the portal's base address.

#include <string>

#include "browser/cef_dictionary_value.h"
#include "browser/cef_string.h"

// The runtime's strict reader; anything but an object (bad JSON, an array, a plain value) gives a new empty
// dictionary.
CefRefPtr<CefDictionaryValue> JsonToCefDictionary(const std::wstring& text);
// The runtime's writer: compact, keys sorted.
std::wstring CefDictionaryToJson(const CefRefPtr<CefDictionaryValue>& dictionary);

// "https://<portal host>/chengchuanguanjia/"; the host is a product setting.
CefString GetPortalBaseUrl();
