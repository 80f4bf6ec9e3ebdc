#pragma once
// Kinds of the runtime's values. The VTYPE_ names are the ones the bridge code compares against.

enum class CefValueType {
  Invalid,  // nothing there: a missing key or index
  Null,
  Bool,
  Int,
  Double,
  String,
  Dictionary,
  List,
};

inline constexpr CefValueType VTYPE_INVALID = CefValueType::Invalid;
inline constexpr CefValueType VTYPE_NULL = CefValueType::Null;
inline constexpr CefValueType VTYPE_BOOL = CefValueType::Bool;
inline constexpr CefValueType VTYPE_INT = CefValueType::Int;
inline constexpr CefValueType VTYPE_DOUBLE = CefValueType::Double;
inline constexpr CefValueType VTYPE_STRING = CefValueType::String;
inline constexpr CefValueType VTYPE_DICTIONARY = CefValueType::Dictionary;
inline constexpr CefValueType VTYPE_LIST = CefValueType::List;
