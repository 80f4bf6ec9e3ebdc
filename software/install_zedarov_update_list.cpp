// The update count and the update list of an installed-software list.
#include <string>

#include "foundation/vqjson/vqjson.h"
#include "software/install_zedarov.h"
#include "software/soft_list_json.h"
#include "software/version_rules.h"

namespace {

using software::MemberInt32;
using software::MemberText;
using VqJsonEx::Handle;

// Turns an installed version such as "1,2,3" into "1.2.3" before it is tested and compared.
void ReplaceCommasByDots(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c == L',') c = L'.';
  }
}

// Copies softid, seven text members and two integer members of `entry` into the element `out`.
void AppendUpdateEntry(const Handle& entry, std::int32_t softid, Handle out) {
  out.Member(L"softid").SetInt(softid);
  for (const wchar_t* key : {L"logo", L"shortcomment", L"reg", L"version", L"name", L"displayName", L"displayVersion"}) {
    out.Member(key).SetString(MemberText(entry, key));
  }
  out.Member(L"status").SetInt(MemberInt32(entry, L"status"));
  out.Member(L"versionid").SetInt(MemberInt32(entry, L"versionid"));
}

}  // namespace

// Counts the entries whose installed and catalogue versions both start like versions and that
// NeedsUpdate accepts. With `withList`, each such entry is also copied to element `count` of the
// result, so the list has no gaps. Empty or unparsable text returns 0 and leaves `out` untouched.
int CInstallZedaRov::BuildUpdateList(const std::wstring& listText, bool withList, std::wstring& out) {
  if (listText.empty()) return 0;
  VqJsonEx::Document list;
  if (!list.Parse(listText)) return 0;
  VqJsonEx::Document result;
  int count = 0;
  const Handle entries = list.Find(L"softList");
  const std::int32_t size = entries.Count();
  for (std::int32_t i = 0; i < size; ++i) {
    const Handle entry = software::ListItemAt(entries, i);
    const std::int32_t softid = MemberInt32(entry, L"softid");
    std::wstring installed = MemberText(entry, L"displayVersion");
    ReplaceCommasByDots(installed);
    const std::wstring catalogue = MemberText(entry, L"version");
    if (!software::StartsLikeVersion(installed) || !software::StartsLikeVersion(catalogue)) continue;
    if (!software::NeedsUpdate(softid, installed, catalogue)) continue;
    if (withList) AppendUpdateEntry(entry, softid, result.Member(L"softList").Element(count));
    ++count;
  }
  // With `withList`, `out` is replaced even when nothing needs an update.
  if (withList) out = result.ToString();
  return count;
}
