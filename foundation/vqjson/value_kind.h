#pragma once
// The kind number every value keeps. The numbers are visible to callers through Handle::GetKind,
// which compare them with fixed numbers, so they must not change (8 is not used).

namespace VqJsonEx {

enum class ValueKind : int {
  None = 0,
  Null = 1,
  Object = 2,
  Bool = 3,
  String = 4,
  Long = 5,
  LongLong = 6,
  Double = 7,
  Array = 9,
};

}  // namespace VqJsonEx
