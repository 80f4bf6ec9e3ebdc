#pragma once
// Diagnostic traces: what the program writes to the debugger output on Windows goes to standard error here.
// Never to standard output, which carries the native-messaging reply.

#include <string_view>

namespace platform {

void OutputDebugString(std::wstring_view text);
void OutputDebugString(std::string_view utf8Text);

}  // namespace platform
