#pragma once
// The start-up text: what Windows hands the program's entry as its command line, made from the arguments it was
// started with. One argument is taken as it is (a page command " 1 -page=update" keeps its leading blank); several
// are joined by single blanks, each quoted by the Windows rules when it holds a blank or a quote. An argument that
// names an existing file of this machine by its absolute path becomes its Windows form ("Z:\..."), as every path
// inside the program is.

#include <string>
#include <vector>

std::wstring StartUpTextFromArguments(const std::vector<std::string>& arguments);
