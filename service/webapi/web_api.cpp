/*
 * Builds the JSON requests of CWebApi, sends them through the HTTP client and merges the
 * catalogue's answers. HttpPostJsonResult is where every transfer is set up; HttpPostJson,
 * PostJson and SearchSoft all reach it. RequestSoftInfo fills Document batches of kBatchSize
 * items, each opened by StartBatch with the machine identifier and protocol tag, and hands each
 * batch to PostSoftInfo. PostSoftInfo parses the answer, re-parses the merged text, appends the
 * answer's entries and writes the text back. Between batches the merged list exists only as the
 * caller's string, so no state is shared between calls.
 */
#include "service/webapi/web_api.h"

#include <memory>

#include "foundation/config/product_settings.h"
#include "foundation/helpers/text_helpers.h"
#include "foundation/net/http_client.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/text/text.h"
#include "service/client_service.h"

namespace service {
namespace {

using VqJsonEx::Document;
using VqJsonEx::Handle;
using VqJsonEx::ValueKind;

// Entries per soft-info request; once a batch holds this many, RequestSoftInfo posts it and starts
// a new one.
constexpr int kBatchSize = 31;
// The HTTP client's result when no transfer could be set up (libcurl's "failed to start").
constexpr int kNoTransfer = 2;
// An entry is skipped only when its DisplayName equals this text exactly.
constexpr const wchar_t* kOwnDisplayName = L"澄川软件管家";
constexpr const wchar_t* kProtocolVersion = L"halvo";

// Chooses how a kept member is read from the answer and written to the merged item: Text through
// GetString and SetString, Int32 through GetInt and SetInt.
enum class MemberKind { Text, Int32 };

struct MergedMember {
  const wchar_t* key;
  MemberKind kind;
};

// What the installed-software list keeps of each answered entry.
constexpr MergedMember kMergedMembers[] = {
    {L"version", MemberKind::Text},         {L"name", MemberKind::Text},
    {L"displayName", MemberKind::Text},     {L"status", MemberKind::Int32},
    {L"softid", MemberKind::Int32},         {L"logo", MemberKind::Text},
    {L"shortcomment", MemberKind::Text},    {L"reg", MemberKind::Text},
    {L"displayVersion", MemberKind::Text},  {L"versionid", MemberKind::Int32},
    {L"installLocation", MemberKind::Text}, {L"displayIcon", MemberKind::Text},
    {L"mainFilename", MemberKind::Text},
};

// servid is the service's machine identifier, converted from ANSI; softList is left for
// AppendToBatch to fill.
std::unique_ptr<Document> StartBatch() {
  auto batch = std::make_unique<Document>();
  batch->Member(L"servid").SetString(platform::text::AnsiToWide(CClientService::Instance().Uuid()));
  batch->Member(L"version").SetString(kProtocolVersion);
  return batch;
}

// RequestSoftInfo passes 0, 1, 2 and so on within each batch, so items keep the order of the
// input.
void AppendToBatch(Document& batch, int index, const InstalledRegEntry& entry) {
  Handle item = batch.Member(L"softList").Element(index);
  item.Member(L"reg").SetString(entry.keyPath);
  item.Member(L"displayName").SetString(entry.displayName);
  item.Member(L"displayVersion").SetString(entry.displayVersion);
  item.Member(L"installLocation").SetString(entry.installLocation);
  item.Member(L"displayIcon").SetString(entry.displayIcon);
}

// A reply's list may come as an array or as an object; an object's members are taken in their order. Reading goes
// through the non-reshaping accessors so an odd reply cannot rewrite the tree under us.
Handle ChildAt(const Handle& container, int index) {
  return container.GetKind() == ValueKind::Object ? container.MemberAt(index) : container.ElementAt(index);
}

// All 13 members are written whatever the answer held; a missing or differently typed value ends
// up as whatever GetString or GetInt yields, and the tests expect empty text or 0.
void CopyMergedMembers(const Handle& from, Handle to) {
  for (const MergedMember& member : kMergedMembers) {
    const Handle value = from.Find(member.key);
    if (member.kind == MemberKind::Text) {
      to.Member(member.key).SetString(value.GetString());
    } else {
      to.Member(member.key).SetInt(value.GetInt());
    }
  }
}

void AppendReplyEntries(const Handle& replyList, Document& merged) {
  const int count = replyList.Count();
  // An answer with no list or an empty list returns before Member is called, so no softList is
  // created in the merged document.
  if (count == 0) return;
  Handle list = merged.Member(L"softList");
  // New items go after those already merged. For example, 31 merged items put the answer's first
  // entry at 31. When there is no softList array yet, numbering starts at 0.
  int next = list.GetKind() == ValueKind::Array ? list.Count() : 0;
  for (int i = 0; i < count; ++i) CopyMergedMembers(ChildAt(replyList, i), list.Element(next++));
}

}  // namespace

CWebApi& CWebApi::Instance() {
  static CWebApi instance;
  return instance;
}

bool CWebApi::HttpPostJson(const std::string& address, const std::wstring& body, std::wstring& reply,
                           const Timeouts& timeouts) {
  // True only for result 0, a 200 answer within the size cap.
  return HttpPostJsonResult(address, body, reply, timeouts) == 0;
}

int CWebApi::HttpPostJsonResult(const std::string& address, const std::wstring& body, std::wstring& reply,
                                const Timeouts& timeouts) {
  CHttpClient client;
  client.kind = HttpRequestKind::Post;
  client.url = address;
  client.requestBody = platform::text::WideToUtf8(body);
  client.connectTimeout = timeouts.connectSeconds;
  client.totalTimeout = timeouts.totalSeconds;
  client.stallSeconds = timeouts.stallSeconds;
  client.maxResponseBytes = kMaxJsonReplyBytes;
  // Reported as the no-transfer result, before any connection is attempted.
  if (!client.headers.Append("Content-Type: application/json")) return kNoTransfer;
  const int result = client.Perform();
  // The reply is written only on success, so any failure leaves the caller's text as it was.
  if (result == 0) reply = platform::text::Utf8ToWide(client.response);
  return result;
}

bool CWebApi::PostJson(const std::wstring& address, const std::wstring& body, std::wstring& reply,
                       const Timeouts& timeouts) {
  return HttpPostJson(platform::text::WideToUtf8(address), body, reply, timeouts);
}

bool CWebApi::SearchSoft(const std::wstring& keyword, std::wstring& reply, const Timeouts& timeouts) {
  // Encoded, so the keyword cannot add or change fields of the query.
  const std::string encoded = UrlEncode(platform::text::WideToUtf8(keyword));
  // The page size and page number come after the encoded keyword and are fixed.
  const std::string address = CatalogueAddress(kSearchPath) + "?keyword=" + encoded + "&pageSize=6&pageNo=1";
  const Document empty;
  // All parameters travel in the query; the body is the text of an empty document.
  return HttpPostJson(address, empty.ToString(), reply, timeouts);
}

bool CWebApi::RequestSoftInfo(const std::vector<InstalledRegEntry>& entries, std::wstring& merged) {
  if (entries.empty()) return false;
  std::unique_ptr<Document> batch = StartBatch();
  int batchCount = 0;
  for (const InstalledRegEntry& entry : entries) {
    if (entry.displayName == kOwnDisplayName) continue;
    AppendToBatch(*batch, batchCount++, entry);
    if (batchCount == kBatchSize) {
      // The result is not checked: a failed batch only leaves its entries out of merged.
      PostSoftInfo(batch->ToString(), merged);
      // A fresh document per batch, so the next batch's softList starts again at index 0.
      batch = StartBatch();
      batchCount = 0;
    }
  }
  // The last batch goes out even when it holds no entry.
  PostSoftInfo(batch->ToString(), merged);
  return true;
}

bool CWebApi::PostSoftInfo(const std::wstring& batchBody, std::wstring& merged) {
  std::wstring replyText;
  // Uses the default timeouts, since no Timeouts argument is passed.
  if (!PostJson(platform::text::Utf8ToWide(CatalogueAddress(kSoftInfoPath)), batchBody, replyText)) return false;
  Document reply;
  if (!reply.Parse(replyText)) return false;
  Document result;
  result.Parse(merged);  // an empty or unreadable text leaves an empty document
  // If the answer's root is not an object or it lacks softList, there is nothing to count, and
  // merged is rewritten with the same items.
  AppendReplyEntries(reply.Find(L"softList"), result);
  // merged is replaced only after the post and the parse succeeded, so either failure keeps it
  // unchanged.
  merged = result.ToString();
  return true;
}

std::string CWebApi::CatalogueAddress(const char* path) {
  // The host is read on every call, so a changed setting takes effect on the next request.
  const std::wstring host = foundation::GetProductSetting(foundation::ProductSetting::CatalogueApiHost);
  return "https://" + platform::text::WideToUtf8(host) + path;
}

std::wstring CWebApi::ErrorReportAddress() {
  return platform::text::Utf8ToWide(CatalogueAddress(kErrorReportPath));
}

}  // namespace service
