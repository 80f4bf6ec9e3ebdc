/*
 * Builds the text bodies of the engine's JSON-RPC requests with a VqJsonEx document. StartRequest
 * writes the frame and puts the token at params position 0, and each body function then fills its
 * id and the remaining positions before ToString gives the text. The add and change-folder bodies
 * first map the folder through HostFolder and return an empty string when that fails, which their
 * callers treat as a refusal. RedactToken hides the secret in a finished body before it is traced.
 */
#include "downloads/aria2_rpc.h"

#include <optional>

#include "foundation/vqjson/vqjson.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "service/base64.h"

namespace aria2rpc {
namespace {

std::wstring Wide(std::string_view text) { return platform::text::Utf8ToWide(text); }

// The request frame; "params" holds the token.
void StartRequest(VqJsonEx::Document& request, std::string_view token, std::wstring_view method) {
  request.Member(L"jsonrpc").SetString(L"2.0");
  request.Member(L"method").SetString(method);
  // The token is always position 0, and every body function calls this first, so the positions
  // each one writes start at 1.
  request.Member(L"params").Element(0).SetString(Wide(token));
}

// Empty when the folder is empty, cannot be mapped to a host path, or maps to one that does not
// start with '/'.
std::optional<std::wstring> HostFolder(std::wstring_view folder) {
  if (folder.empty()) return std::nullopt;
  const std::optional<std::string> host = platform::fs::ToHostPath(folder);
  if (!host || !host->starts_with('/')) return std::nullopt;
  return Wide(*host);
}

void SetAddOptions(VqJsonEx::Handle options, const std::wstring& dir, std::wstring_view gid) {
  options.Member(L"dir").SetString(dir);
  options.Member(L"gid").SetString(gid);
}

}  // namespace

std::wstring AddUriBody(std::string_view token, std::int32_t id, std::wstring_view link, std::wstring_view folder,
                        std::wstring_view gid) {
  const std::optional<std::wstring> dir = HostFolder(folder);
  if (!dir) return {};
  VqJsonEx::Document request;
  StartRequest(request, token, L"aria2.addUri");
  request.Member(L"id").SetInt(id);
  VqJsonEx::Handle params = request.Member(L"params");
  // The link sits in a one-element array at position 1, giving [token, [link], options].
  params.Element(1).Element(0).SetString(link);
  SetAddOptions(params.Element(2), *dir, gid);
  return request.ToString();
}

std::wstring AddTorrentBody(std::string_view token, std::int32_t id, std::string_view torrentBytes,
                            std::wstring_view folder, std::wstring_view gid) {
  const std::optional<std::wstring> dir = HostFolder(folder);
  if (!dir) return {};
  VqJsonEx::Document request;
  StartRequest(request, token, L"aria2.addTorrent");
  request.Member(L"id").SetInt(id);
  VqJsonEx::Handle params = request.Member(L"params");
  params.Element(1).SetString(Wide(service::Base64EncodeString(torrentBytes)));
  // A negative index asks for no element: the node only turns into the empty web-seed array.
  params.Element(2).Element(-1);
  SetAddOptions(params.Element(3), *dir, gid);
  return request.ToString();
}

std::wstring ChangeDirBody(std::string_view token, std::wstring_view folder) {
  const std::optional<std::wstring> dir = HostFolder(folder);
  if (!dir) return {};
  VqJsonEx::Document request;
  StartRequest(request, token, L"aria2.changeGlobalOption");
  request.Member(L"id").SetString(L"cron");
  request.Member(L"params").Element(1).Member(L"dir").SetString(*dir);
  return request.ToString();
}

std::wstring QueryBody(std::string_view token, std::wstring_view method, std::wstring_view parameter) {
  VqJsonEx::Document request;
  StartRequest(request, token, method);
  request.Member(L"id").SetInt(kQueryId);
  // An empty parameter leaves params as [token] alone, so a method such as aria2.tellActive gets
  // no argument.
  if (!parameter.empty()) request.Member(L"params").Element(1).SetString(parameter);
  return request.ToString();
}

std::wstring TellStatusBody(std::string_view token, std::wstring_view gid) {
  VqJsonEx::Document request;
  StartRequest(request, token, L"aria2.tellStatus");
  request.Member(L"id").SetInt(kQueryId);
  VqJsonEx::Handle params = request.Member(L"params");
  params.Element(1).SetString(gid);
  // Position 2 lists the keys wanted, so the reply carries only status, dir and files, the ones
  // FinishedFilePath reads.
  VqJsonEx::Handle keys = params.Element(2);
  keys.Element(0).SetString(L"status");
  keys.Element(1).SetString(L"dir");
  keys.Element(2).SetString(L"files");
  return request.ToString();
}

std::wstring RedactToken(std::wstring body, std::string_view token) {
  const std::wstring secret = Wide(token);
  // An empty secret would match at every position and the loop would never move on, so the body is
  // returned unchanged.
  if (secret.empty()) return body;
  // Every occurrence becomes "***"; for example "token:abc" with secret "abc" becomes "token:***".
  for (std::size_t at = body.find(secret); at != std::wstring::npos; at = body.find(secret, at)) {
    body.replace(at, secret.size(), L"***");
  }
  return body;
}

}  // namespace aria2rpc
