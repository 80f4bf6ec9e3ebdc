#pragma once
// Windows command lines: splitting by the rules of CommandLineToArgvW, and building a line those rules split
// back into the same arguments. Commands are never handed to a shell; this is how a command line becomes argv.
//
// The first argument names the program and is read as a path: a leading '"' runs to the next '"' (backslashes
// are plain characters), otherwise it runs to the first blank and quotes in it are kept. A line that starts with
// a blank therefore has an empty program name. Every later argument follows these rules:
//   - blanks (space, tab) outside quotes end an argument; runs of blanks separate only once;
//   - '"' switches quoting on and off and is dropped; a quote that ends quoting and is followed straight away by
//     another '"' gives a literal '"' (and quoting stays off);
//   - 2n backslashes before '"' give n backslashes and the quote does its usual work; 2n+1 backslashes before
//     '"' give n backslashes and a literal '"'; backslashes before anything else are plain characters.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The whole line with the program name first. An empty line gives no arguments at all.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Parameters alone (what ShellExecute takes): every piece follows the later-argument rules.
std::vector<std::wstring> SplitCommandLineArguments(std::wstring_view parameters);

// One argument written so that the later-argument rules give it back unchanged: plain when it has no blank or
// quote, otherwise in quotes with its backslashes and quotes escaped.
std::wstring QuoteCommandLineArgument(std::wstring_view argument);

// A program path in quotes followed by its quoted arguments, each after one space. A program name can hold no
// '"' on Windows; one here is dropped, as the program-name rule could not give it back.
std::wstring BuildCommandLine(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace platform
