#pragma once
// The string values of the hive excerpts in testdata/ (copied from a prefix that wineboot made for the account
// "root"), for tests that hold the layout against what Wine itself wrote.

#include <map>
#include <string>

namespace vztest {

// "<key>|<value name>" → the value's text (quotes removed, "\\" unescaped, an expandable string left unexpanded).
// Empty when the file cannot be read.
std::map<std::wstring, std::wstring> ReadWinebootExcerpt(const std::string& fileName);

}  // namespace vztest
