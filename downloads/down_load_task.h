#pragma once
// One direct download of a catalogue package, run on a worker of CDownloadTaskMgr: the size query, the reuse of a
// complete package already in the download folder, the transfer into the folder (the task is the transfer's sink),
// the progress messages to the main window, the install step and the usage events.
//
// The package is written to a part file of the task's own (CDownloadTaskMgr::PartPath) and renamed to its name only
// when the transfer is complete and the task still current, so an interrupted or cancelled download never leaves
// a partial package where an installer would be run. Complete means exactly the size the size query announced: a
// server that closes early without a length, or sends a shorter or longer body than it announced, fails the task.
// Sizes are 64-bit here; the progress ratio comes from the client.
//
// The install step by the name's extension: "exe" starts the package with the request's parameters and waits for
// it (bounded), and ends the task as not installed (state 0, no registry check) when the package is missing or is
// no Windows program: a download never runs on the host; "msi" opens it through the shell and waits for the installer the
// shell started, if any; anything else is shown in the file manager. After an "exe" or "msi" the registry paths of
// the request tell whether it installed. A task that is no longer current stops at its next step and posts,
// reports and runs nothing more.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/iq_download_file.h"
#include "foundation/settings/simple_threat_callback.h"
#include "kit/win_defs.h"
#include "platform/fs/file.h"

class CDownloadTaskMgr;
namespace platform {
class Process;
}

class CDownLoadTask : public IQDownloadFile, public ISimpleThreatCallback {
 public:
  CDownLoadTask(std::shared_ptr<CDownloadTaskMgr> manager, std::wstring taskText, HWND owner, std::wstring folder,
                std::uint64_t token);
  ~CDownLoadTask() override;

  std::uint64_t Token() const { return token_; }

  // The worker's job: the download and install, then the manager hears that the worker is free.
  void Run(CSimpleThread* slot) override;
  bool Download();

  // A HEAD request: the final answer's first Content-Length that is not "0". False when the request fails or no
  // such length is announced.
  static bool QueryRemoteSize(const std::wstring& url, std::uint64_t& total);
  // Registry path "HKEY_LOCAL_MACHINE\…" or "HKEY_CURRENT_USER\…" (any case) present in either registry view.
  static bool IsRegKeyPresent(const std::wstring& path);

  // The usage-event detail for this task's request; empty when the request text does not parse.
  std::string MakeReportJson(int downStatus, int installStatus, std::wstring_view message) const;

  // IQDownloadFile over the part file.
  int Open() override;
  int Seek(std::uint32_t position) override;
  int Write(const void* data, std::uint32_t size) override;
  int Close() override;
  int OnProgress(double ratio) override;

 private:
  // What the install step reads of the request.
  struct Request {
    std::wstring fileName;
    std::wstring param;
    std::vector<std::wstring> regPaths;  // an element that is not a string is an empty path, never present
  };

  void PostProgress(std::int32_t state, std::int32_t percent);
  void Report(int downStatus, int installStatus, std::wstring_view message) const;
  bool FailDownload(std::wstring_view message);
  bool FetchPackage(const std::wstring& url);
  void InstallAfterDownload(const Request& request);
  // False when the installer could not run (missing, or not a Windows program).
  bool RunInstaller(const Request& request);
  void OpenInstallerPackage();
  void CheckRegistry(const Request& request);
  // Waits for a started installer up to the manager's install wait, ending early once the task is not current.
  void WaitForInstaller(platform::Process& installer) const;
  bool IsCurrent() const;
  void MeasureSpeed(double ratio);

  std::shared_ptr<CDownloadTaskMgr> manager_;
  std::wstring taskText_;
  HWND owner_ = nullptr;
  std::wstring folder_;
  std::uint64_t token_ = 0;

  std::wstring packagePath_;
  std::wstring partPath_;
  platform::fs::File output_;
  std::int32_t softId_ = 0;
  std::wstring softName_;
  std::int32_t lastPercent_ = 0;
  std::uint64_t totalSize_ = 0;
  std::uint64_t received_ = 0;  // bytes written to the part file by the current transfer
  std::uint32_t lastTick_ = 0;
  std::uint32_t speed_ = 0;  // bytes per millisecond
  double lastRatio_ = 0.0;
};
