#pragma once
// Replaces the installed updater ("AutoUpdater.exe" beside the executable) with the one the version answer lists.
//
// The installed updater is never lost: the new file is fetched over https only, with the limits of the service's
// own answers (no redirect, the service's time-outs, a thread asked to stop gives it up) and at most
// kMaxUpdaterBytes long, accepted only when it is not empty and its CRC-32 is the listed one, written into a newly
// created "<updater>_willdel" beside the updater, flushed, made executable and renamed over the updater in one
// atomic step. Any failure leaves the installed file as it was.
// The whole replacement runs under a cross-process lock derived from the updater's path, so two instances of the
// program of one user never replace it at once (the second one leaves it to the first); as the new file is always
// created afresh, not even instances of two users can write into the installed file. Leftover "_willdel" and
// "_backup" files are removed afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "service/service_request.h"
#include "service/startup_answers.h"

namespace service {

// The largest updater taken. The updater is a small program of its own that fetches the real update itself; the
// download is held in memory, so it is bounded, with ample room above any such program.
inline constexpr std::size_t kMaxUpdaterBytes = 16u << 20;

enum class UpdaterSwapOutcome {
  kAlreadyCurrent,  // the installed file has the listed CRC-32: nothing fetched
  kBusy,            // another replacement of this updater is running (or the lock cannot be had)
  kRefusedAddress,  // the download address is not https
  kDownloadFailed,  // the transfer failed (redirected, too large, stopped, ...), or brought an empty file
  kWrongChecksum,
  kWriteFailed,
  kSwapFailed,  // the installed updater is missing, or the rename failed
  kSwapped,
};

class CUpdaterSwap {
 public:
  // updaterPath: the installed updater (Windows form). The request layer gives the base address for relative
  // download paths and makes the transfer.
  CUpdaterSwap(std::wstring updaterPath, const CServiceRequest& request);

  UpdaterSwapOutcome Run(const std::string& baseUrl, const UpdaterListing& listing) const;

  // The name of the cross-process lock that guards the replacement of the updater at this path.
  static std::wstring LockName(const std::wstring& updaterPath);

  // CRC-32 of the whole file; 0 when it cannot be opened or read, or is empty.
  static std::uint32_t FileCrc32(const std::wstring& path);

 private:
  UpdaterSwapOutcome FetchAndReplace(const std::string& address, std::uint32_t crc32) const;
  // The listed address resolved against the service base address; empty unless it is https.
  std::string ResolveHttpsAddress(const std::string& address) const;
  bool Download(const std::string& address, std::string& bytes) const;
  bool WriteNewFile(const std::string& bytes) const;
  bool ReplaceUpdater() const;
  void RemoveLeftovers() const;

  std::wstring updaterPath_;
  std::wstring newFilePath_;
  std::wstring backupPath_;
  const CServiceRequest& request_;
};

}  // namespace service
