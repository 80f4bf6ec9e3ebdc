#pragma once
// The runtime's values read from JSON text by jsoncpp in its strictest settings. The text has passed the JSON
// reader's own checks first (cef_json_reader.cpp), which refuse what jsoncpp would accept beyond RFC 8259.
//
// Containers may nest maxDepth deep. Everything jsoncpp throws (its nesting limit, a failed allocation) is
// caught here and gives no value, like any text it refuses.

#include <string_view>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_value.h"

// The value, or null.
CefRefPtr<CefValue> ReadWithJsoncpp(std::string_view text, int maxDepth);
