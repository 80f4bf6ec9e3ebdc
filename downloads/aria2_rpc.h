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
