#include <cstddef>
#include <cstdint>

#include "browser/cef_json.h"

// Whatever parses must write, and the written text must parse to an equal value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = CefParseJSON(data, size, JSON_PARSER_RFC);
  if (!value) return 0;
  auto written = CefWriteJSON(value, JSON_WRITER_DEFAULT);
  auto again = CefParseJSON(written, JSON_PARSER_RFC);
  if (!again || !again->IsEqual(value)) __builtin_trap();
  return 0;
}
