/*
 * Creates named process messages and copies them, with a deep copy of the argument list so the
 * copy shares no values.
 */
#include "browser/cef_process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return std::make_shared<CefProcessMessage>(name);
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  auto copy = Create(name_);
  copy->arguments_ = arguments_->Copy();
  return copy;
}
