#pragma once
// Pieces of Windows-form paths, the program's own folder, folder creation, file versions and the update list
// beside the program. The text functions work on the path text only; '\' is the separator unless a function
// says it also takes '/'.

#include <cstdint>
#include <string>

// The text after the last separator, '/' counted as '\' (the result has every '/' made '\').
std::wstring GetFileNameFromPath(const std::wstring& path);
// Up to and including the last '\' (or, with none, the last '/'); empty when there is neither.
std::wstring GetDirectoryFromPath(const std::wstring& path);
// The text after the last '.' of the file name; the whole file name when it has none.
std::wstring GetFileExtension(const std::wstring& path);
// Cuts at the last '\', dropping it; no '\' leaves an empty text.
void RemoveLastPathComponent(std::wstring& path);
// Appends '\' unless the text ends with '\' or '/'; an empty text becomes "\".
void AppendTrailingBackslash(std::wstring& path);

// True when the name exists (file or folder) or the folder could be made, its missing parents first.
bool CreateDirectoryRecursive(const std::wstring& folder);

// The running program's full path; empty when it cannot be read.
std::wstring GetModuleFilePath();
// The program's folder with its trailing '\'.
std::wstring GetExeFolder();
// The program's folder without the trailing '\' (a program in a drive root keeps "C:\").
std::wstring GetExeDir();
// The system folder with a trailing '\'.
std::wstring GetSystemDirectoryPath();

// The two words of the file version in the file's version resource; both 0 and false when there is none.
bool GetFileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs);

// The compact text of "<program folder>\data\zedarov\updatelist.dat"; false when the file is missing or not JSON.
bool LoadUpdateListText(std::wstring& text);
