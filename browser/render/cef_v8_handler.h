#pragma once
// Native functions of page scripts. Execute answers a call: true with `exception` set throws an Error with that
// text in the page; true without it returns `retval` (undefined when left empty); false gives the page undefined
// and the runtime only traces `exception`.

#include <vector>

#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"

class CefV8Value;
using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

class CefV8Handler {
 public:
  virtual ~CefV8Handler() = default;
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};
