#pragma once
// How a process message travels as a WebKit user message: the message name is the user message's name, and its
// parameters are the tuple (sender URL, arguments) of GVariant type "(sav)", each argument a boxed boolean, int32,
// double or text (UTF-8 bytes of type "ay", so NUL characters survive). Only those kinds cross; a list with anything
// else is not sent. Used on both sides.

#include <glib.h>

#include "browser/cef_process_message.h"

namespace cefrt {

inline constexpr const char* kMessageParameterType = "(sav)";

// A floating GVariant, or null when an argument has a kind that cannot cross.
GVariant* EncodeProcessMessage(const CefProcessMessage& message);

// The message, or null when the parameters are missing or not of the type above (input from the other process).
CefRefPtr<CefProcessMessage> DecodeProcessMessage(const char* name, GVariant* parameters);

}  // namespace cefrt
