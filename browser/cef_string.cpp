/*
 * Converts between UTF-8 narrow text and the wide CefString through the platform text helpers; a
 * null char pointer gives an empty string.
 */
#include "browser/cef_string.h"

#include "platform/text/text.h"

CefString::CefString(const std::string& utf8) : std::wstring(platform::text::Utf8ToWide(utf8)) {}

CefString::CefString(const char* utf8)
    : std::wstring(utf8 ? platform::text::Utf8ToWide(utf8) : std::wstring()) {}

std::string CefString::ToString() const { return platform::text::WideToUtf8(*this); }
