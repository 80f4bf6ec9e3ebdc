/*
 * Builds bencoded torrent metainfo by string concatenation. InfoDictionary is the one source for
 * the "info" bytes: MakeSingleFileTorrent embeds them and TorrentInfoHashHex hashes them, so the
 * reported hash always matches the file.
 */
#include "devportal/engine/torrent_file.h"

#include <openssl/sha.h>

#include <algorithm>

namespace devportal {
namespace {

// A bencoded string is its byte length, a colon, then the bytes: "name" becomes "4:name".
void AppendString(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// A bencoded integer: 12 becomes "i12e".
void AppendInteger(std::string& out, std::size_t number) {
  out += 'i';
  out += std::to_string(number);
  out += 'e';
}

// The raw 20-byte digest, not hex, as the "pieces" string needs.
std::string Sha1(std::string_view bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string PieceDigests(const TorrentSpec& spec) {
  // A piece length of 0 is raised to 1 so the loop always advances. substr clamps the last piece:
  // 40000 bytes in 16384-byte pieces gives pieces of 16384, 16384 and 7232 bytes, or 60 digest
  // bytes. An empty payload gives no pieces.
  const std::size_t pieceLength = std::max<std::size_t>(spec.pieceLength, 1);
  std::string digests;
  for (std::size_t offset = 0; offset < spec.payload.size(); offset += pieceLength) {
    digests += Sha1(std::string_view(spec.payload).substr(offset, pieceLength));
  }
  return digests;
}

std::string InfoDictionary(const TorrentSpec& spec) {
  std::string info = "d";
  // The keys come in byte order: "length", "name", "piece length", "pieces".
  AppendString(info, "length");
  AppendInteger(info, spec.payload.size());
  AppendString(info, "name");
  AppendString(info, spec.name);
  AppendString(info, "piece length");
  // This uses the same clamp as PieceDigests, so the stated piece length matches the digests.
  AppendInteger(info, std::max<std::size_t>(spec.pieceLength, 1));
  AppendString(info, "pieces");
  AppendString(info, PieceDigests(spec));
  info += 'e';
  return info;
}

}  // namespace

std::string MakeSingleFileTorrent(const TorrentSpec& spec) {
  std::string torrent = "d";
  AppendString(torrent, "info");
  torrent += InfoDictionary(spec);
  AppendString(torrent, "url-list");
  torrent += 'l';
  AppendString(torrent, spec.webSeedUrl);
  // The first 'e' closes the one-entry url-list, the second closes the outer dictionary; "info"
  // sorts before "url-list".
  torrent += "ee";
  return torrent;
}

std::string TorrentInfoHashHex(const TorrentSpec& spec) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : Sha1(InfoDictionary(spec))) {
    // Each byte becomes two digits, high nibble first: 0xa3 becomes "a3".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace devportal
