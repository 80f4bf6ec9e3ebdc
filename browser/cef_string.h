#pragma once
// The runtime's string: wide text, built from and read as UTF-8 where the program hands bytes across.

#include <string>

class CefString : public std::wstring {
 public:
  CefString() = default;
  CefString(const std::wstring& text) : std::wstring(text) {}
  CefString(std::wstring&& text) : std::wstring(std::move(text)) {}
  CefString(const wchar_t* text) : std::wstring(text ? text : L"") {}
  // Narrow text is UTF-8 (invalid sequences become U+FFFD).
  CefString(const std::string& utf8);
  CefString(const char* utf8);

  std::string ToString() const;
  const std::wstring& ToWString() const { return *this; }
};
