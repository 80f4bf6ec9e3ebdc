#pragma once
// The icon an installed program is shown with: the path its "DisplayIcon" or uninstall command names, cleaned, and
// the picture the shell would show for that file, drawn at the size of the list's icons.
//
// The shell's picture of a file is the program's own icon (its first icon group) or the picture of an icon file;
// any other file, a folder and a file that cannot be read have none here. Pictures are read once per file and kept
// while the file stays the same (its size and time), so a long list of programs sharing one uninstaller reads it
// once.

#include <string>

#include "kit/render/bitmap.h"

// The design size of the icons of the uninstall list and its details panel.
inline constexpr int kSoftIconDesignSize = 48;

// Quotes removed, doubled backslashes made single, an icon index after the extension (",0") dropped; a path that
// names no existing file gives the Windows Installer's program, "C:\Windows\SYSTEM32\MsiExec.exe".
std::wstring NormalizeIconPath(const std::wstring& text);

// The file's icon at the size closest to the list's icon size at the kit's scale, as it is stored; empty when the
// file has none.
ui::Bitmap GetShellFileIcon(const std::wstring& path);

// The icon drawn over a bitmap of the list's icon size at the kit's scale; empty for an empty icon.
ui::Bitmap CreateBitmapFromIcon(const ui::Bitmap& icon);

// Forgets every picture read so far (tests that change the scale).
void ClearShellFileIcons();
