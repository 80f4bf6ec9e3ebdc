#pragma once
// The C-runtime style calls the program makes with narrow "ANSI" paths. The path bytes are code page 936: they are
// decoded to wide text and mapped like every other path, so a character the code page lacks ('?' after the
// program's own conversion) names no file, as on Windows.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"

namespace platform::fs {

struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueStdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

std::wstring AnsiPathToWide(std::string_view ansiPath);

// fopen_s: 0 and the open file, or the errno value (ENOENT, EACCES, EINVAL...) and null. Opened close-on-exec.
int FopenAnsi(UniqueStdioFile& file, std::string_view ansiPath, const char* mode);

// The runtime's status call on a narrow path: 0, or -1 when the name does not exist. Links are not followed: a
// link is neither a folder nor a regular file here.
int StatAnsi(std::string_view ansiPath, FileInfo& info);
// remove(): 0, or -1 (a folder is not removed).
int RemoveAnsi(std::string_view ansiPath);
// _rmdir(): 0, or -1 (only an empty folder).
int RemoveDirectoryAnsi(std::string_view ansiPath);
bool SetFileAttributesAnsi(std::string_view ansiPath, std::uint32_t attributes);
// Entries with their names in code page 936 ('?' for what it lacks).
struct AnsiDirEntry {
  std::string name;
  FileInfo info;
};
bool ListDirectoryAnsi(std::string_view ansiFolder, std::vector<AnsiDirEntry>& entries);

}  // namespace platform::fs
