#pragma once
// The runtime's JSON reader and writer.
//
// Reader (RFC 8259 only): no comments, no trailing commas, nothing after the value, numbers in the RFC's
// grammar, control characters escaped inside strings, the text valid UTF-8; any kind of root; a repeated key
// keeps its last value. An integer within the 32-bit range becomes an int, any other number a double.
// Writer: compact, object keys in ascending order of UTF-16 code units, non-ASCII text written as UTF-8;
// '"' '\\' and controls escaped, and '<', U+2028 and U+2029 as \u escapes so the text is safe inside a script.
// Doubles always carry a '.' or an exponent so they read back as doubles.

#include <cstddef>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"
#include "browser/cef_value.h"

enum class CefJsonParserOptions { Rfc };
enum class CefJsonWriterOptions { Default };
inline constexpr CefJsonParserOptions JSON_PARSER_RFC = CefJsonParserOptions::Rfc;
inline constexpr CefJsonWriterOptions JSON_WRITER_DEFAULT = CefJsonWriterOptions::Default;

// The value, or null when the text is not JSON by the rules above.
CefRefPtr<CefValue> CefParseJSON(const CefString& json, CefJsonParserOptions options);
CefRefPtr<CefValue> CefParseJSON(const void* json, size_t jsonSize, CefJsonParserOptions options);

// The text, or empty when there is no value.
CefString CefWriteJSON(const CefRefPtr<CefValue>& node, CefJsonWriterOptions options);
