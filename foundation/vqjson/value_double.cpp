/*
 * Reads a decimal through the cursor and writes it in fixed notation with six decimals, so 1.5
 * becomes 1.500000.
 */
#include "foundation/vqjson/value_double.h"

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"

namespace VqJsonEx {

bool ValueDOUBLE::Parse(ParseCursor& cursor) { return cursor.ReadDecimal(value_); }

bool ValueDOUBLE::Write(std::wstring& out) const {
  WriteDecimal(out, value_);
  return true;
}

}  // namespace VqJsonEx
