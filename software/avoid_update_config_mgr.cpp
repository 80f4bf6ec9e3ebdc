/*
 * Fetches the avoid list from the portal once and answers membership questions from a snapshot
 * that is never changed in place. Load allows one fetch at a time under loadLock_: it downloads
 * the file into a string, parses it, and only then marks the list as loaded. Parse copies the
 * current set, adds the new ids and swaps the shared pointer under setLock_. IsAvoided copies that
 * pointer under the lock and searches the set outside it.
 */
#include "software/avoid_update_config_mgr.h"

#include <utility>

#include "downloads/down_load_to_mem_file.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/http_client.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/text/text.h"
#include "software/soft_list_json.h"

CAvoidUpdateConfigMgr::CAvoidUpdateConfigMgr() : ids_(std::make_shared<const IdSet>()) {}

CAvoidUpdateConfigMgr& CAvoidUpdateConfigMgr::GetInstance() {
  static CAvoidUpdateConfigMgr instance;
  return instance;
}

bool CAvoidUpdateConfigMgr::Load() {
  std::lock_guard fetching(loadLock_);
  // This check is made under loadLock_, so a caller that waited behind a fetch that succeeded
  // returns true without a second request.
  if (IsLoaded()) return true;
  std::string body;
  CDownLoadToMemFile sink(&body);
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = "https://" +
               platform::text::WideToUtf8(foundation::GetProductSetting(foundation::ProductSetting::PortalHost)) +
               kFilePath;
  client.sink = &sink;
  client.maxResponseBytes = kMaxFileBytes;
  if (!client.headers.Append("Content-Type: application/octet-stream")) return false;
  // A non-zero result leaves loaded_ false, so the next Load fetches again.
  if (client.Perform() != 0) return false;
  // Parse's result is ignored here, so a body that is not JSON still marks the list as loaded.
  Parse(body);
  std::lock_guard guard(setLock_);
  loaded_ = true;
  return true;
}

bool CAvoidUpdateConfigMgr::Parse(const std::string& text) {
  VqJsonEx::Document document;
  if (!document.Parse(platform::text::AnsiToWide(text))) return false;
  const VqJsonEx::Handle list = document.Find(L"ids");
  const std::int32_t count = list.Count();
  std::lock_guard guard(setLock_);
  // Builds a copy and swaps it in afterwards, so a reader holding the old pointer keeps a complete
  // set.
  auto ids = std::make_shared<IdSet>(*ids_);
  for (std::int32_t i = 0; i < count; ++i) {
    // Goes through uint32 to int32, so 4294967301 (2^32 + 5) becomes 5 and -3 stays -3; any id
    // that comes out as 0 is dropped.
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(software::ListItemAt(list, i).GetInt64()));
    if (id != 0) ids->insert(id);
  }
  ids_ = std::move(ids);
  return true;
}

bool CAvoidUpdateConfigMgr::IsAvoided(std::int32_t softid) const {
  std::shared_ptr<const IdSet> ids;
  {
    std::lock_guard guard(setLock_);
    // Copying the pointer under the lock keeps that snapshot alive while it is searched without
    // the lock.
    ids = ids_;
  }
  return ids->count(softid) != 0;
}

bool CAvoidUpdateConfigMgr::IsLoaded() const {
  std::lock_guard guard(setLock_);
  return loaded_;
}
