/*
 * Thin readers over VqJsonEx handles, so callers index array and object lists alike and read
 * members by key through Find.
 */
#include "software/soft_list_json.h"

namespace software {

using VqJsonEx::Handle;
using VqJsonEx::ValueKind;

Handle ListItemAt(const Handle& list, std::int32_t index) {
  return list.GetKind() == ValueKind::Object ? list.MemberAt(index) : list.ElementAt(index);
}

std::int32_t MemberInt32(const Handle& item, const wchar_t* key) {
  // Going through uint32_t keeps only the low 32 bits: 4294967297 becomes 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(item.Find(key).GetInt64()));
}

std::wstring MemberText(const Handle& item, const wchar_t* key) { return item.Find(key).GetString(); }

}  // namespace software
