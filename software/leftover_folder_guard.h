#pragma once
// Which folders a leftover rule may name. A rule comes from a data file; the cleaner acts on what it names, so a
// folder is taken only when it is unmistakably one program's own: an absolute path on a drive of the Windows root,
// every '%' expanded, no "." or ".." part and no empty one, and neither a protected folder nor above one. Protected
// are the drive roots, the Windows and system folders, the Program Files and Common Files folders of every view,
// ProgramData, the users folder, the user's and the shared profile with their AppData roots, Temp and standard
// folders (Desktop, Documents, Downloads, Pictures, Music, Videos, Favorites, Start Menu), and the program's own
// folder. Drive Z: is the whole host file system, never a Windows program's folder: refused as a whole.
//
// Names compare without regard to case, as NTFS compares them. The folder itself must be a real folder, not a
// symbolic link to one.

#include <string>

enum class LeftoverFolderVerdict {
  Accepted,
  Empty,
  UnexpandedVariable,
  NotAbsolute,
  HostDrive,
  DotOrEmptyPart,
  Protected,
  Missing,
  SymbolicLink,
};

// The verdict on the text alone (no file-system access).
LeftoverFolderVerdict JudgeLeftoverFolderText(const std::wstring& folder);
// The text verdict, then: the folder exists as a directory and is not a link.
LeftoverFolderVerdict JudgeLeftoverFolder(const std::wstring& folder);

const char* LeftoverFolderVerdictName(LeftoverFolderVerdict verdict);
