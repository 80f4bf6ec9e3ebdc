#pragma once
// The bodies of the engine's JSON-RPC 2.0 requests. Keys come out in the order "id", "jsonrpc", "method",
// "params", and every "params" array opens with the run's "token:<secret>", without which the engine refuses the
// call. Folders are given to the engine as host paths: a folder that names nothing here gives an empty body, which
// is never sent.

#include <cstdint>
#include <string>
#include <string_view>

namespace aria2rpc {

inline constexpr std::int32_t kQueryId = 123456;

// The largest torrent file handed to the engine: a torrent of a few hundred kilobytes is large already.
inline constexpr std::int64_t kMaxTorrentFileBytes = std::int64_t{8} << 20;
// The largest request the engine takes: the one that hands it the largest torrent. The torrent's base64 text, a line
// break after every 76 characters, may double in the request (every '/' is written "\/", every line break "\r\n"),
// with room for the rest of the request. The engine refuses a larger one.
inline constexpr std::int64_t kTorrentBase64Characters = (kMaxTorrentFileBytes + 2) / 3 * 4;
inline constexpr std::int64_t kMaxRequestBytes =
    2 * kTorrentBase64Characters + 4 * (kTorrentBase64Characters / 76 + 1) + (std::int64_t{64} << 10);

// aria2.addUri: [token, [link], {"dir": folder, "gid": gid}]. The download's gid is chosen by the caller (16 hex
// digits), so a request that went unanswered can be looked up, or sent again without making a second download.
std::wstring AddUriBody(std::string_view token, std::int32_t id, std::wstring_view link, std::wstring_view folder,
                        std::wstring_view gid);
// aria2.addTorrent: [token, base64 of the file, [], {"dir": folder, "gid": gid}]; the empty web-seed list keeps the
// options in the options position.
std::wstring AddTorrentBody(std::string_view token, std::int32_t id, std::string_view torrentBytes,
                            std::wstring_view folder, std::wstring_view gid);
// aria2.changeGlobalOption with id "cron": [token, {"dir": folder}].
std::wstring ChangeDirBody(std::string_view token, std::wstring_view folder);
// A query with id kQueryId: [token], then the parameter text as one string when it is not empty.
std::wstring QueryBody(std::string_view token, std::wstring_view method, std::wstring_view parameter = {});
// aria2.tellStatus of a download, asking for its state, folder and files.
std::wstring TellStatusBody(std::string_view token, std::wstring_view gid);

// The body with the token's secret hidden, for traces.
std::wstring RedactToken(std::wstring body, std::string_view token);

}  // namespace aria2rpc
