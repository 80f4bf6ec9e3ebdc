/*
 * Turns a search reply's text into a SearchReply. A text that does not parse, or whose root is not
 * an object, gives the defaults. Otherwise the keyword and total count are read, and each entry of
 * the softwares list becomes a SoftTaskInfo.
 */
#include "windows/search_reply.h"

#include "foundation/vqjson/vqjson.h"
#include "software/soft_list_json.h"

SearchReply ReadSearchReply(const std::wstring& text) {
  SearchReply reply;
  VqJsonEx::Document document;
  // A parse failure and a non-object root both return the default reply, so isObject stays false
  // and results stay empty.
  if (!document.Parse(text) || document.GetKind() != VqJsonEx::ValueKind::Object) return reply;
  reply.isObject = true;
  reply.keyword = software::MemberText(document, L"keyword");
  reply.totalCount = software::MemberInt32(document, L"totalCount");
  reply.hasSoftwares = document.HasMember(L"softwares");
  const VqJsonEx::Handle list = document.Find(L"softwares");
  const VqJsonEx::ValueKind kind = list.GetKind();
  // A missing softwares member, or one that is neither an array nor an object, leaves results
  // empty, while hasSoftwares still records whether the member exists.
  if (kind != VqJsonEx::ValueKind::Array && kind != VqJsonEx::ValueKind::Object) return reply;
  const std::int32_t count = list.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    const VqJsonEx::Handle item = software::ListItemAt(list, i);
    SoftTaskInfo result;
    result.softName = software::MemberText(item, L"softname");
    result.fileName = software::MemberText(item, L"filename");
    result.downUrl = software::MemberText(item, L"downurl");
    result.logo = software::MemberText(item, L"filelogo");
    result.softId = software::MemberInt32(item, L"softid");
    // An entry missing any of these three texts is dropped, but a missing logo or softid does not
    // drop it.
    if (result.softName.empty() || result.downUrl.empty() || result.fileName.empty()) continue;
    reply.results.push_back(std::move(result));
  }
  return reply;
}
