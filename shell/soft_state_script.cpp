/*
 * Builds the single script call that passes progress JSON into the page. The text is escaped
 * character by character so that it stays one JavaScript single-quoted literal.
 */
#include "shell/soft_state_script.h"

#include <cstdio>

std::wstring EscapeForScriptLiteral(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\'': out += L"\\'"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\u2028': out += L"\\u2028"; break;
      case L'\u2029': out += L"\\u2029"; break;
      case L'<':
        // "</script>" inside a literal would end an inline script; "<\/" reads as "</" in the literal.
        out += (i + 1 < text.size() && text[i + 1] == L'/') ? L"<\\" : L"<";
        break;
      default:
        // Any other control character below 0x20 becomes a \xNN escape; for example U+0001 is
        // written as \x01, and a tab as \x09.
        if (c < 0x20) {
          wchar_t escaped[8];
          std::swprintf(escaped, 8, L"\\x%02x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::wstring MakeRefreshSoftStateScript(std::wstring_view progressJson) {
  return L"RefreshSoftState('" + EscapeForScriptLiteral(progressJson) + L"')";
}
