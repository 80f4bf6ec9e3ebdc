#pragma once
// Single-file torrents made on the fly, so the engine tests need no peer and no binary fixture: the metainfo's
// pieces are the SHA-1 digests of the payload, and its "url-list" names a web seed the engine fetches from.

#include <cstddef>
#include <string>
#include <string_view>

namespace devportal {

struct TorrentSpec {
  std::string name;              // the file name the engine saves the payload under
  std::string payload;           // the file's bytes
  std::size_t pieceLength = 16384;
  std::string webSeedUrl;        // the payload's own URL (a single-file web seed names the file itself)
};

// The bencoded metainfo: a dictionary with "info" (length, name, piece length, pieces) and "url-list", keys in
// byte order as bencoding requires, no tracker.
std::string MakeSingleFileTorrent(const TorrentSpec& spec);

// The info dictionary's SHA-1 in lower-case hex: the hash the engine reports for the torrent.
std::string TorrentInfoHashHex(const TorrentSpec& spec);

}  // namespace devportal
