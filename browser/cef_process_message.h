#pragma once
// A message between the program's process and a render process: a name and a list of values. The runtime stamps a
// message that a render process sends with the URL of the frame whose script was running when it was sent (or of
// the sending frame), so the receiver can check where a request came from.

#include <string>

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

  // Empty for messages the program sends.
  const std::string& sender_url() const { return sender_url_; }
  void set_sender_url(std::string url) { sender_url_ = std::move(url); }

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_;
  std::string sender_url_;
};
