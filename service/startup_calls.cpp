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
std::optional<std::string> VerifiedAnswer(const CClientService& client, const std::string& text) {
  ServiceReply reply;
  if (!client.Request().Request(kStartupFlags, text, &reply) || reply.failureAnswer) {
    return std::nullopt;
  }
  return std::move(reply.text);
}

bool StartUpdater(const CClientService& client) {
  return platform::ShellExecute(L"OPEN", client.UpdaterPath(), kUpdaterArgument, client.ExeFolder(),
                                platform::SW_HIDE) > 32;
}

}  // namespace

bool GetInitParams(CClientService& client) {
  const auto answer = VerifiedAnswer(client, "/client/getinitparams?softid=" + std::to_string(client.SoftId()));
  const auto date = answer ? ParseInitParamsDate(*answer) : std::nullopt;
  if (!date) {
    return false;
  }
  client.SetCurDate(*date);
  return true;
}

bool GetInitParamsThread() { return GetInitParams(CClientService::Instance()); }

VersionQueryResult QueryVersionThread(CClientService& client) {
  const auto text = VerifiedAnswer(client, "/client/queryversion?softid=" + std::to_string(client.SoftId()) +
                                               "&version=" + std::to_string(client.Version()) + "&type=1");
  const auto answer = text ? ParseVersionAnswer(*text) : std::nullopt;
  if (!answer) {
    return {};
  }
  if (answer->version <= client.Version()) {
    return {VersionQueryOutcome::kNotNewer};
  }
  if (!answer->updater) {
    return {VersionQueryOutcome::kNoUpdaterListed, UpdaterSwapOutcome::kAlreadyCurrent, StartUpdater(client)};
  }
  const UpdaterSwapOutcome swap = CUpdaterSwap(client.UpdaterPath(), client.Request()).Run(answer->baseUrl,
                                                                                          *answer->updater);
  const bool started = swap == UpdaterSwapOutcome::kSwapped && StartUpdater(client);
  return {VersionQueryOutcome::kUpdaterChecked, swap, started};
}

StartupCallThreads StartStartupServiceCalls(CClientService& client, ServiceCallerRole role) {
  if (role != ServiceCallerRole::kUserInterface) {
    return {};
  }
  CClientService* target = &client;
  return {platform::ThreadHandle::Create([target] { GetInitParams(*target); }),
          platform::ThreadHandle::Create([target] { QueryVersionThread(*target); })};
}

std::wstring ToWideThreadAcp(std::string_view text) { return platform::text::AnsiToWide(text); }

}  // namespace service
