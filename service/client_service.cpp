/*
 * Builds the process-wide client object: the constructor restores the service key from its stored
 * form, derives the settings and updater paths from the program folder, and hands the key and CA
 * bundle to the request layer. LoadIniSettings fills id, version, channel, version text and
 * machine identifier from the settings file, writing defaults back for missing or invalid values.
 * Strings bound for fixed-size fields go through CutAnsi so no two-byte character is split.
 * Snapshot copies what upload threads need, and ReportLog passes such a copy to SendUsageEvent.
 */
#include "service/client_service.h"

#include <algorithm>

#include "foundation/config/product_settings.h"
#include "foundation/helpers/no_destructor.h"
#include "platform/ini/profile.h"
#include "platform/text/text.h"
#include "service/base64.h"
#include "service/checksums.h"
#include "service/machine_uuid.h"

namespace service {
namespace {

constexpr const wchar_t* kSoft = L"soft";
constexpr const wchar_t* kConfig = L"config";
constexpr int kDefaultSoftId = 1000;
constexpr int kDefaultVersion = 103;
constexpr const wchar_t* kDefaultVersionShow = L"1.0.11.72702";
constexpr std::uint32_t kVersionShowBuffer = 100;
constexpr std::uint32_t kUuidBuffer = 40;
constexpr std::size_t kMaxVersionShow = 49;  // bytes the field holds
constexpr std::size_t kMaxCurDate = 19;
constexpr std::size_t kMaxKeyText = 511;
constexpr std::size_t kMaxFeedbackContent = 1023;
constexpr std::size_t kMaxFeedbackContact = 199;

// Cuts code page 936 text to at most maxBytes without splitting a two-byte character.
std::string CutAnsi(std::string text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    // A byte from 0x81 up starts a two-byte character. With maxBytes 19, 17 single bytes and a
    // two-byte character keep all 19; 18 single bytes and the same character keep 18.
    const std::size_t width = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
    if (end + width > maxBytes) {
      break;
    }
    end += width;
  }
  // A lead byte as the last byte can push end one past the size, so the cut is capped at the size.
  text.resize(std::min(end, text.size()));
  return text;
}

int ReadPositiveOr(const wchar_t* key, int fallback, const std::wstring& file) {
  // A missing key reads as 0, so missing, zero and negative values all take the fallback, which is
  // written back and returned whether or not the write succeeds.
  const int value = static_cast<int>(platform::ini::GetPrivateProfileInt(kSoft, key, 0, file));
  if (value > 0) {
    return value;
  }
  platform::ini::WritePrivateProfileString(kSoft, key, std::to_wstring(fallback), file);
  return fallback;
}

}  // namespace

std::string RestoreServiceKey(std::string_view storedText) {
  std::string key = Base64Decode(storedText);
  ScrambleBytes(key);
  // find gives npos when there is no NUL, so the cut falls to the size, capped at 511 bytes.
  key.resize(std::min({key.find('\0'), key.size(), kMaxKeyText}));
  return key;
}

CClientService& CClientService::Instance() {
  static NoDestructor<CClientService> instance;
  return instance.get();
}

// Members initialise in declaration order; settingsFile_ and updaterPath_ read exeFolder_, which
// is declared before them.
CClientService::CClientService()
    : serviceKey_(RestoreServiceKey(platform::text::WideToUtf8(
          foundation::GetProductSetting(foundation::ProductSetting::ServiceKey)))),
      exeFolder_(foundation::GetProgramFolder()),
      settingsFile_(exeFolder_ + L"dozuvazave.ini"),
      updaterPath_(exeFolder_ + L"AutoUpdater.exe") {
  // Runs in the body, after serviceKey_ has been built, so the request layer gets the restored
  // key.
  request_.SetServiceKey(serviceKey_);
  request_.SetCaBundleFile(foundation::GetCaBundleFile());
}

std::string CClientService::ClientServiceBaseAddress() {
  return "https://" +
         platform::text::WideToUtf8(foundation::GetProductSetting(foundation::ProductSetting::ClientServiceHost)) +
         "/";
}

bool CClientService::LoadIniSettings() {
  softId_ = ReadPositiveOr(L"id", kDefaultSoftId, settingsFile_);
  version_ = ReadPositiveOr(L"version", kDefaultVersion, settingsFile_);
  // channel is never mended: a missing or invalid value stays 0 and nothing is written.
  channel_ = static_cast<int>(platform::ini::GetPrivateProfileInt(kSoft, L"channel", 0, settingsFile_));

  std::wstring versionShow =
      platform::ini::GetPrivateProfileString(kSoft, L"versionShow", L"", kVersionShowBuffer, settingsFile_);
  // Only an empty value is replaced and written; a long one is cut to 49 bytes in memory while the
  // file keeps it as it is.
  if (versionShow.empty()) {
    versionShow = kDefaultVersionShow;
    platform::ini::WritePrivateProfileString(kSoft, L"versionShow", versionShow, settingsFile_);
  }
  versionShow_ = CutAnsi(platform::text::WideToAnsi(versionShow), kMaxVersionShow);

  uuid_ = platform::text::WideToAnsi(
      platform::ini::GetPrivateProfileString(kConfig, L"uuid", L"", kUuidBuffer, settingsFile_));
  // An empty identifier or one failing CheckMachineUuid is replaced by a fresh one, which is
  // written back.
  if (uuid_.empty() || !CheckMachineUuid(uuid_)) {
    MakeMachineUuid(uuid_);
    platform::ini::WritePrivateProfileString(kConfig, L"uuid", platform::text::AnsiToWide(uuid_), settingsFile_);
  }
  // True even when writes failed, since the values in memory are already the defaults.
  return true;
}

ClientSnapshot CClientService::Snapshot() const {
  // Copies the request and the identity fields, so an upload thread never reads this object.
  return {request_, openId_, uuid_, softId_, version_, channel_};
}

void CClientService::ReportLog(ReportEventType etid, ReportEventId eid, std::string detail, bool wait) const {
  SendUsageEvent(Snapshot(), {etid, eid, std::move(detail)}, wait);
}

std::string CClientService::CurDate() const {
  std::lock_guard guard(curdateLock_);
  return curdate_;
}

void CClientService::SetCurDate(std::string date) {
  // Cut before taking the lock, so the lock covers only the assignment that CurDate's copy can
  // race with.
  std::string cut = CutAnsi(std::move(date), kMaxCurDate);
  std::lock_guard guard(curdateLock_);
  curdate_ = std::move(cut);
}

void CClientService::SetFeedback(int typeId, std::string content, std::string contact) {
  feedbackTypeId_ = typeId;
  feedbackContent_ = CutAnsi(std::move(content), kMaxFeedbackContent);
  feedbackContact_ = CutAnsi(std::move(contact), kMaxFeedbackContact);
}

}  // namespace service
