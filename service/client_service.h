#pragma once
// The process-wide holder of what the program needs to talk to the client service: the request layer (base
// address, service key), the program's id, version and channel from "dozuvazave.ini" beside the executable, the
// version text shown to the user, the machine identifier, the service date, the paths beside the executable and
// the texts of a pending feedback message.
//
// The settings are loaded once by start-up, before the service threads start; afterwards they are read without a
// lock. The feedback fields are written by the feedback window before its upload thread starts.

#include <atomic>
#include <mutex>
#include <string>

#include "service/service_request.h"
#include "service/usage_events.h"

namespace service {

// What an upload thread needs of the client object, copied when the upload starts: the thread may outlive the
// object that started it, and events sent close together never share state.
struct ClientSnapshot {
  CServiceRequest request;
  std::string openId;
  std::string uuid;
  int softId = 0;
  int version = 0;
  int channel = 0;
};

class CClientService {
 public:
  // The one instance, built on first use (start-up's first call) from the product settings and never destroyed:
  // threads left to finish may still read it while the process exits.
  static CClientService& Instance();

  // Restores the service key from its stored form and takes the paths from the program's location.
  CClientService();

  // Reads [soft] id, version, channel, versionShow and [config] uuid, putting defaults in place (and writing them
  // back) as the settings file's rules say. Always true: a file that cannot be written keeps the defaults in memory.
  bool LoadIniSettings();

  // The client service's base address built from its host setting ("https://<host>/").
  static std::string ClientServiceBaseAddress();

  ClientSnapshot Snapshot() const;

  // Sends one usage event on a thread of its own. With wait set (only the close event sets it) the caller waits
  // for the upload at most 500 ms; otherwise it returns at once. The detail is sent as given (ANSI or JSON text).
  void ReportLog(ReportEventType etid, ReportEventId eid, std::string detail, bool wait = false) const;

  CServiceRequest& Request() { return request_; }
  const CServiceRequest& Request() const { return request_; }

  int SoftId() const { return softId_; }
  int Version() const { return version_; }
  int Channel() const { return channel_; }
  const std::string& ServiceKey() const { return serviceKey_; }
  const std::string& Uuid() const { return uuid_; }
  const std::string& VersionShow() const { return versionShow_; }  // ANSI (code page 936), at most 49 bytes
  const std::string& OpenId() const { return openId_; }
  const std::wstring& ExeFolder() const { return exeFolder_; }
  const std::wstring& SettingsFile() const { return settingsFile_; }
  const std::wstring& UpdaterPath() const { return updaterPath_; }

  // The service date: written by the start-up parameters thread while the window may already read it.
  std::string CurDate() const;
  void SetCurDate(std::string date);

  // Written by the feedback window on the UI thread, read by question fetches that may still be starting.
  int QuestionCategoryId() const { return questionCategoryId_.load(); }
  void SetQuestionCategoryId(int id) { questionCategoryId_.store(id); }

  int FeedbackTypeId() const { return feedbackTypeId_; }
  const std::string& FeedbackContent() const { return feedbackContent_; }  // ANSI
  const std::string& FeedbackContact() const { return feedbackContact_; }  // ANSI
  void SetFeedback(int typeId, std::string content, std::string contact);

 private:
  std::atomic<int> questionCategoryId_ = 0;
  CServiceRequest request_;
  int softId_ = 0;
  int version_ = 0;
  int channel_ = 0;
  std::string serviceKey_;
  std::string uuid_;
  std::string versionShow_;
  mutable std::mutex curdateLock_;
  std::string curdate_;
  std::wstring exeFolder_;
  std::wstring settingsFile_;
  std::wstring updaterPath_;
  int feedbackTypeId_ = 0;
  std::string feedbackContent_;
  std::string feedbackContact_;
  std::string openId_;
};

// The service key from the form the program stores it in: base64 of the PEM text and its NUL, every byte
// scrambled. The result is the PEM text (cut at the NUL, at most 511 bytes).
std::string RestoreServiceKey(std::string_view storedText);

}  // namespace service
