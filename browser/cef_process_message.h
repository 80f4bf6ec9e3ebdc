#pragma once
// A message between the program's process and a render process: a name and a list of values. Where a message
// comes from, or which document it is for, is the frame it is received from or sent through.

#include "browser/cef_list_value.h"
#include "browser/cef_ref_ptr.h"
#include "browser/cef_string.h"

enum CefProcessId {
  PID_BROWSER,
  PID_RENDERER,
};

class CefProcessMessage {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  explicit CefProcessMessage(CefString name) : name_(std::move(name)), arguments_(CefListValue::Create()) {}

  bool IsValid() const { return true; }
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
  CefRefPtr<CefProcessMessage> Copy() const;

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_;
};
