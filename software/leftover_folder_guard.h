#pragma once
// Which folders a leftover rule may name. A rule comes from a data file; the cleaner acts on what it names, so a
// folder is taken only when it is unmistakably one program's own: an absolute path on a drive of the Windows root,
// every '%' expanded, no "." or ".." part and no empty one, and neither a protected folder nor above one. Protected
// are the drive roots, the Windows and system folders, the Program Files and Common Files folders of every view,
// ProgramData, the users folder, every profile in it (the user's, another user's, "Default", "Public") with the
// folders inside a profile that the user's own protects: the AppData roots, Temp and standard folders (Desktop,
// Documents, Downloads, Pictures, Music, Videos, Favorites, Start Menu), and the program's own folder. Drive Z: is
// the whole host file system, never a Windows program's folder: refused as a whole.
//
// Names compare without regard to case, as NTFS compares them, and a folder is judged both as the rule writes it
// and as the disk spells it (a short name such as "C:\PROG~FBU" is "C:\Program Files"). The folder must be a real
// folder reached from the drive down without a symbolic link in any part: a link anywhere in the path could lead
// the cleaner into another tree, or into a protected folder under another name.

#include <string>

#include "platform/fs/folder_handle.h"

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
// The text verdict on the path as written and as the disk spells it, then: the folder exists as a directory and
// neither it nor any folder above it up to its drive is a link. An accepted folder is handed over in `opened`, when
// given, held open as it was judged.
LeftoverFolderVerdict JudgeLeftoverFolder(const std::wstring& folder, platform::fs::FolderHandle* opened = nullptr);

const char* LeftoverFolderVerdictName(LeftoverFolderVerdict verdict);
