#pragma once
// Inside the value classes: a new value set up completely before a container takes it in.

#include "browser/cef_value.h"

template <class Setter>
CefRefPtr<CefValue> MakeCefValue(Setter set) {
  auto value = CefValue::Create();
  set(*value);
  return value;
}
