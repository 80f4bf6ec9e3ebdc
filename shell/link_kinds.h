#pragma once
// What a start-up text is: a download link or a torrent path travel to the running instance through
// "UrlSharedMemory"; the main window uses the same tests. All comparisons are case-sensitive.

#include <string>
#include <string_view>

// Begins with "http" (so also "https") or "magnet:?xt=", or contains "thunder://" anywhere.
bool IsDownloadLink(std::wstring_view text);
// Not beginning with "http"; without its double quotation marks, ends in exactly ".torrent" from its last ".".
bool IsTorrentFile(std::wstring_view text);
// A text containing "thunder:" loses its last 2 characters; then every double quotation mark goes.
std::wstring NormalizeDownloadLink(std::wstring text);
