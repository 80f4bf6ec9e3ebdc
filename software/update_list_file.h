#pragma once
// "data\zedarov\updatelist.dat" beside the program: the last non-empty update list, kept by the main window after
// each update rescan so the page can show it while no installed list is held.
//
// With at least one update the list is saved (a JSON file with a byte-order mark). With none, the file is emptied
// only when the UTF-8 loader reads it, which a file written here (it starts with the mark) never is: the earlier
// list stays for the page.

#include <string>

namespace software {

std::wstring UpdateListFilePath();
void StoreUpdateListFile(int updateCount, const std::wstring& updateText);

}  // namespace software
