#pragma once
// HTTP dates (Last-Modified, If-Modified-Since, If-Range) in GMT, with English names whatever the process locale.
// Written as IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); read in that form and in the two obsolete ones a
// recipient must still take ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace devportal {

std::string FormatHttpDate(std::chrono::sys_seconds time);
// nullopt for anything that is not one of the three forms of a real date and time.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text);

}  // namespace devportal
