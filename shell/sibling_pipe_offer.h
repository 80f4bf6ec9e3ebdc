#pragma once
// The offer of the start-up text to the resident sibling program behind a named pipe. Only its answer "OK"
// counts: the sibling has taken the text and this process ends.

#include <chrono>
#include <string>
#include <string_view>

inline constexpr wchar_t kResidentSiblingPipe[] = L"\\\\.\\pipe\\ZqrDozuVazavePipe";
inline constexpr std::chrono::milliseconds kSiblingReplyTimeout{5000};

// The command line as UTF-16LE bytes without terminator; two zero bytes for an empty one.
std::string BuildSiblingRequest(std::wstring_view commandLine);

// One read of at most 3 bytes, the text up to the first zero byte; a sibling that does not answer within
// kSiblingReplyTimeout, or answers anything but exactly "OK", is no taker.
bool OfferToResidentSibling(std::wstring_view commandLine, std::wstring_view pipeName = kResidentSiblingPipe);
