#pragma once
// The two calls to the client service at start-up, each on a thread of its own so the window comes up meanwhile:
// the start-up parameters (the service date) and the version query, which may replace the installed updater and
// start it with the settings file as its argument.
//
// Only verified answers are acted on: a failure answer, an unsigned, tampered or foreign reply ends the call.
// Only the user-interface instance makes these calls; a browser sub-process never does, so no two processes of
// one start race to replace the updater.

#include <string>
#include <string_view>

#include "platform/thread/thread_handle.h"
#include "service/client_service.h"
#include "service/updater_swap.h"

namespace service {

enum class ServiceCallerRole {
  kUserInterface,
  kBrowserSubProcess,
};

// The start-up parameters call on the given client object: true when the service date was stored.
bool GetInitParams(CClientService& client);
// The thread body on the process's client object.
bool GetInitParamsThread();

enum class VersionQueryOutcome {
  kNoAnswer,        // transport failure, unverified or failure answer, unusable JSON
  kNotNewer,        // the service's version is not above ours
  kNoUpdaterListed, // newer, no updater in "files": the installed updater is started as it is
  kUpdaterChecked,  // the listed updater was handled: see swap
};

struct VersionQueryResult {
  VersionQueryOutcome outcome = VersionQueryOutcome::kNoAnswer;
  UpdaterSwapOutcome swap = UpdaterSwapOutcome::kAlreadyCurrent;  // meaningful for kUpdaterChecked
  bool updaterStarted = false;
};

// What the version query needs of the client object, copied before it starts: the query may run (and download)
// long after the object that started it is gone.
struct VersionQuery {
  ClientSnapshot client;
  std::wstring updaterPath;

  static VersionQuery From(const CClientService& client);
  VersionQueryResult Run() const;
};

// The version query's thread body.
VersionQueryResult QueryVersionThread(const CClientService& client);

// Starts both calls when the role is the user-interface instance; otherwise starts nothing (invalid handles).
// Both run on copies of the client's settings; only the start-up parameters call touches the client object again,
// to store the date at its end, so the object must outlive that call. Start-up need not keep the handles: closing
// them leaves the calls running to their end.
struct StartupCallThreads {
  platform::ThreadHandle initParams;
  platform::ThreadHandle queryVersion;
};
StartupCallThreads StartStartupServiceCalls(CClientService& client, ServiceCallerRole role);

// Narrow text in the ANSI code page, widened.
std::wstring ToWideThreadAcp(std::string_view text);

}  // namespace service
