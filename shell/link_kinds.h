#pragma once
// What a start-up text is: a download link or a torrent path travel to the running instance through
// "UrlSharedMemory"; the main window uses the same tests. All comparisons are case-sensitive.

#include <string>
#include <string_view>

// Begins with "http" (so also "https") or "magnet:?xt=", or contains "thunder://" anywhere.
bool IsDownloadLink(std::wstring_view text);
// Not beginning with "http"; without its double quotation marks, ends in exactly ".torrent" from its last ".".
bool IsTorrentFile(std::wstring_view text);
// The download engine's completion hook: "<gid> <file count> <path>", the gid 16 hex digits and the count decimal
// ("2fb9a1c3d4e5f607 1 \"Z:\\dl\\a.torrent\""). Told apart before the link and torrent tests: the path of a
// finished download may end in ".torrent".
bool IsEngineCompletionText(std::wstring_view text);
// A text containing "thunder:" loses its last 2 characters; then every double quotation mark goes.
std::wstring NormalizeDownloadLink(std::wstring text);
