#pragma once
// What the download engine is given: links, magnets and torrent files, and the names their tasks carry.
//
// A magnet's torrent is named by its info hash, which the standard lets a link write as 40 hex digits or as 32
// base32 letters, in either case; the engine always reports 40 lower-case hex digits, so every hash is brought to
// that form before it is compared. A thunder link is "thunder://" and the base64 of "AA<link>ZZ".

#include <string>
#include <string_view>

enum class EngineLinkKind {
  None,     // not for the engine
  Http,     // an http or https link
  Magnet,   // a magnet link with a BitTorrent info hash
  Torrent,  // a torrent file on disk
};

EngineLinkKind ClassifyEngineLink(std::wstring_view link);

// The link a thunder link wraps; empty when the text is not a thunder link or does not decode to "AA…ZZ".
std::wstring DecodeThunderLink(std::wstring_view link);

// The task's file name: an http link's last path segment without query or fragment; a torrent file's own name; a
// magnet's "[METADATA]" followed by its info hash. Empty when there is none.
std::wstring EngineFileNameForLink(EngineLinkKind kind, std::wstring_view link);

inline constexpr std::wstring_view kMetadataPrefix = L"[METADATA]";

// The "xt=urn:btih:" hash of a magnet link as 40 lower-case hex digits; empty when it has none that reads.
std::wstring MagnetInfoHash(std::wstring_view magnet);

// A hash in hex or base32, any case, as 40 lower-case hex digits; empty when it is neither.
std::wstring NormalizeInfoHash(std::wstring_view hash);
