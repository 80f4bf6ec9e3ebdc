/*
 * Reads a 64-bit integer through the cursor and writes it in decimal digits, such as -42 as "-42".
 */
#include "foundation/vqjson/value_long_long.h"

#include "foundation/vqjson/parse_cursor.h"
#include "foundation/vqjson/write_text.h"

namespace VqJsonEx {

bool ValueLongLong::Parse(ParseCursor& cursor) { return cursor.ReadInt64(value_); }

bool ValueLongLong::Write(std::wstring& out) const {
  WriteInteger(out, value_);
  return true;
}

}  // namespace VqJsonEx
