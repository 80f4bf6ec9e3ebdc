#pragma once
// The program's plain JSON requests over HTTPS: the catalogue API (search, and the software information of the
// installed programs) and a general JSON POST that the download engine's RPC, the error report and the question
// catalogue use. Nothing here is scrambled or signed; every call blocks its thread until the answer arrives, and
// each call has its own transfer and documents, so any number of threads may call at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/webapi/installed_reg_entry.h"

namespace service {

// Transfer limits in seconds. The defaults are the HTTP client's; calls made on the UI thread pass
// kUiThreadTimeouts so a dead peer cannot hang the window. stallSeconds: how long an answer may go without a byte
// (the connection included); 0: no such bound.
struct WebApiTimeouts {
  std::int32_t connectSeconds = 3000;
  std::int32_t totalSeconds = 10000;
  std::int32_t stallSeconds = 0;
};
inline constexpr WebApiTimeouts kUiThreadTimeouts{2, 10};

// The largest answer any of these peers is taken from: a search page, a batch of 31 software entries, a question
// list or an engine reply is a few kilobytes to a few hundred. A longer answer, announced or not, fails the call.
inline constexpr std::size_t kMaxJsonReplyBytes = 8u << 20;

class CWebApi {
 public:
  using Timeouts = WebApiTimeouts;

  static constexpr const char* kSearchPath = "/halvoDown/GetSoftSearchItems.jhtml";
  static constexpr const char* kSoftInfoPath = "/halvoDown/GetSoftInfo.jhtml";
  static constexpr const char* kErrorReportPath = "/halvoDown/reportGuanjiaSoftError.jhtml";

  // The process-wide object. The operations are static and do not need it.
  static CWebApi& Instance();

  // POSTs the body (sent as UTF-8) with "Content-Type: application/json". True only for a 200 answer of at most
  // kMaxJsonReplyBytes, whose bytes are then decoded from UTF-8 into the reply; otherwise the reply is left as it was.
  static bool HttpPostJson(const std::string& address, const std::wstring& body, std::wstring& reply,
                           const Timeouts& timeouts = {});
  // The same POST, giving the HTTP client's result (0 for a 200 answer, whose text is then the reply; the status of
  // any other answer; libcurl's code when no answer came), so a caller can tell a peer that said no from one that
  // said nothing.
  static int HttpPostJsonResult(const std::string& address, const std::wstring& body, std::wstring& reply,
                                const Timeouts& timeouts = {});
  static bool PostJson(const std::wstring& address, const std::wstring& body, std::wstring& reply,
                       const Timeouts& timeouts = {});

  // The catalogue's first page of six hits for the keyword (the reply text as the server wrote it).
  static bool SearchSoft(const std::wstring& keyword, std::wstring& reply, const Timeouts& timeouts = {});

  // Sends the installed programs in batches of 31 (the program's own entry left out) and merges every answer into
  // `merged`, an installed-software list text (pass it empty). False only for an empty list: a failed batch shows
  // only as the entries missing from the merged list.
  static bool RequestSoftInfo(const std::vector<InstalledRegEntry>& entries, std::wstring& merged);

  // Posts one batch body and appends the entries of the answer to the merged list text. False, with `merged`
  // unchanged, when the post failed or the answer is not JSON.
  static bool PostSoftInfo(const std::wstring& batchBody, std::wstring& merged);

  // "https://<catalogue API host><path>".
  static std::string CatalogueAddress(const char* path);
  static std::wstring ErrorReportAddress();

 private:
  CWebApi() = default;
};

}  // namespace service
