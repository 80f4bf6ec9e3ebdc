#pragma once
// Whether a file the user picked (or a second instance handed over) is a torrent, checked before the download
// dialog hands it to the engine: a torrent is one bencoded dictionary, the whole file, holding an "info"
// dictionary. Nothing more of it is read; the engine reads the rest.

#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/aria2_rpc.h"

// A torrent larger than the engine takes is refused before it is read.
using aria2rpc::kMaxTorrentFileBytes;

// Strict bencoding (no leading zeros in lengths, integers without leading zeros or "-0", dictionary keys as byte
// strings); nesting deeper than kMaxBencodeDepth is refused, so no input can exhaust the stack.
inline constexpr int kMaxBencodeDepth = 64;
bool IsTorrentMetainfo(std::string_view bytes);

enum class TorrentFileCheck {
  kTorrent,
  kUnreadable,  // missing, a folder, empty or unreadable
  kTooLarge,
  kNotATorrent,
};
TorrentFileCheck CheckTorrentFile(const std::wstring& path);
