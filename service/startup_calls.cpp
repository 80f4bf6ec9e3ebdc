#include "service/startup_calls.h"

#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "service/startup_answers.h"

namespace service {
namespace {

constexpr ServiceRequestFlags kStartupFlags = kFlagScramble | kFlagPlainCheck | kFlagEncryptedCheck;
constexpr const wchar_t* kUpdaterArgument = L"dozuvazave.ini";

// The answer text of a verified success reply; nullopt for a transport failure, a reply that did not check, or
// the service's failure answer (which may look like a success but is never one).
std::optional<std::string> VerifiedAnswer(const CServiceRequest& request, const std::string& text) {
  ServiceReply reply;
  if (!request.Request(kStartupFlags, text, &reply) || reply.failureAnswer) {
    return std::nullopt;
  }
  return std::move(reply.text);
}

// No working folder: the updater starts in the program's current one.
bool StartUpdater(const VersionQuery& query) {
  return platform::ShellExecute(L"OPEN", query.updaterPath, kUpdaterArgument, L"", platform::SW_HIDE) > 32;
}

// The call made with the settings copied into `settings`; only a verified date is stored into the client object.
bool StoreServiceDate(const ClientSnapshot& settings, CClientService& client) {
  const auto answer =
      VerifiedAnswer(settings.request, "/client/getinitparams?softid=" + std::to_string(settings.softId));
  const auto date = answer ? ParseInitParamsDate(*answer) : std::nullopt;
  if (!date) {
    return false;
  }
  client.SetCurDate(*date);
  return true;
}

}  // namespace

bool GetInitParams(CClientService& client) { return StoreServiceDate(client.Snapshot(), client); }

bool GetInitParamsThread() { return GetInitParams(CClientService::Instance()); }

VersionQuery VersionQuery::From(const CClientService& client) {
  return {client.Snapshot(), client.UpdaterPath()};
}

VersionQueryResult VersionQuery::Run() const {
  const auto text = VerifiedAnswer(client.request, "/client/queryversion?softid=" + std::to_string(client.softId) +
                                                       "&version=" + std::to_string(client.version) + "&type=1");
  const auto answer = text ? ParseVersionAnswer(*text) : std::nullopt;
  if (!answer) {
    return {};
  }
  if (answer->version <= client.version) {
    return {VersionQueryOutcome::kNotNewer};
  }
  if (!answer->updater) {
    return {VersionQueryOutcome::kNoUpdaterListed, UpdaterSwapOutcome::kAlreadyCurrent, StartUpdater(*this)};
  }
  const UpdaterSwapOutcome swap = CUpdaterSwap(updaterPath, client.request).Run(answer->baseUrl, *answer->updater);
  const bool started = swap == UpdaterSwapOutcome::kSwapped && StartUpdater(*this);
  return {VersionQueryOutcome::kUpdaterChecked, swap, started};
}

VersionQueryResult QueryVersionThread(const CClientService& client) { return VersionQuery::From(client).Run(); }

StartupCallThreads StartStartupServiceCalls(CClientService& client, ServiceCallerRole role) {
  if (role != ServiceCallerRole::kUserInterface) {
    return {};
  }
  CClientService* dateHolder = &client;
  return {platform::ThreadHandle::Create(
              [settings = client.Snapshot(), dateHolder] { StoreServiceDate(settings, *dateHolder); }),
          platform::ThreadHandle::Create([query = VersionQuery::From(client)] { query.Run(); })};
}

std::wstring ToWideThreadAcp(std::string_view text) { return platform::text::AnsiToWide(text); }

}  // namespace service
