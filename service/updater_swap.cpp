/*
 * Swaps the installed updater for the listed one. Run takes a non-blocking cross-process lock
 * named from the path's CRC-32 and skips the work when the file's CRC already matches. Otherwise
 * FetchAndReplace resolves an https address, downloads, checks the CRC, writes the "_willdel" file
 * and renames it over the updater. Each step's failure returns its own outcome, and leftovers are
 * removed after any fetch attempt.
 */
#include "service/updater_swap.h"

#include <cstdio>

#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/ipc/shared_memory.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "service/checksums.h"

namespace service {
namespace {

constexpr std::string_view kHttpsScheme = "https://";

bool StartsWithHttps(std::string_view address) {
  return address.size() > kHttpsScheme.size() &&
         platform::text::EqualsNoCase(platform::text::Utf8ToWide(address.substr(0, kHttpsScheme.size())),
                                      platform::text::Utf8ToWide(kHttpsScheme));
}

}  // namespace

CUpdaterSwap::CUpdaterSwap(std::wstring updaterPath, const CServiceRequest& request)
    : updaterPath_(std::move(updaterPath)),
      newFilePath_(updaterPath_ + L"_willdel"),
      backupPath_(updaterPath_ + L"_backup"),
      request_(request) {}

std::wstring CUpdaterSwap::LockName(const std::wstring& updaterPath) {
  char name[32];
  // A path whose UTF-8 CRC-32 is 0x1A2B3C4D gives "updater-swap-1a2b3c4d", 21 characters within
  // the 32-byte buffer.
  std::snprintf(name, sizeof name, "updater-swap-%08x",
                static_cast<unsigned>(Crc32(platform::text::WideToUtf8(updaterPath))));
  return platform::text::Utf8ToWide(name);
}

std::uint32_t CUpdaterSwap::FileCrc32(const std::wstring& path) {
  std::string bytes;
  // A missing or empty updater reads as 0, so Run treats it as current only against a listed CRC
  // of 0.
  if (!platform::fs::ReadWholeFile(path, bytes) || bytes.empty()) {
    return 0;
  }
  return Crc32(bytes);
}

UpdaterSwapOutcome CUpdaterSwap::Run(const std::string& baseUrl, const UpdaterListing& listing) const {
  platform::ipc::SharedMemory lockArea;
  if (!lockArea.Create(LockName(updaterPath_))) {
    return UpdaterSwapOutcome::kBusy;
  }
  // With kTry, a second instance finds the lock taken and returns kBusy instead of waiting.
  const platform::ipc::SharedMemory::ExclusiveLock lock(lockArea, platform::ipc::SharedMemory::LockWait::kTry);
  if (!lock.IsHeld()) {
    return UpdaterSwapOutcome::kBusy;
  }
  if (FileCrc32(updaterPath_) == listing.crc32) {
    return UpdaterSwapOutcome::kAlreadyCurrent;
  }
  const UpdaterSwapOutcome outcome = FetchAndReplace(UpdaterDownloadAddress(baseUrl, listing.url), listing.crc32);
  // Runs after every fetch attempt, successful or not; the early returns above write nothing.
  RemoveLeftovers();
  return outcome;
}

UpdaterSwapOutcome CUpdaterSwap::FetchAndReplace(const std::string& address, std::uint32_t crc32) const {
  const std::string httpsAddress = ResolveHttpsAddress(address);
  if (httpsAddress.empty()) {
    return UpdaterSwapOutcome::kRefusedAddress;
  }
  std::string bytes;
  if (!Download(httpsAddress, bytes)) {
    return UpdaterSwapOutcome::kDownloadFailed;
  }
  if (Crc32(bytes) != crc32) {
    return UpdaterSwapOutcome::kWrongChecksum;
  }
  if (!WriteNewFile(bytes)) {
    return UpdaterSwapOutcome::kWriteFailed;
  }
  return ReplaceUpdater() ? UpdaterSwapOutcome::kSwapped : UpdaterSwapOutcome::kSwapFailed;
}

std::string CUpdaterSwap::ResolveHttpsAddress(const std::string& address) const {
  const std::string resolved = IsFullAddress(address) ? address : request_.BaseAddress() + address;
  return StartsWithHttps(resolved) ? resolved : std::string();
}

// Through the service's own transfer: no redirect, the service's time-outs, stop requests honoured, at most
// kMaxUpdaterBytes kept.
bool CUpdaterSwap::Download(const std::string& address, std::string& bytes) const {
  // Received into a local, so bytes is left untouched on failure.
  std::string received;
  // An empty body is no updater, though its CRC-32 (0) equals that of a listing without one.
  if (!request_.HttpGet(address, received, kMaxUpdaterBytes) || received.empty()) {
    return false;
  }
  bytes = std::move(received);
  return true;
}

// Always a file of its own: a leftover of that name (a link, or a second name of the installed updater) is removed,
// never written through.
bool CUpdaterSwap::WriteNewFile(const std::string& bytes) const {
  // CreateNew fails on an existing file, so the old one is deleted first.
  platform::fs::DeleteFile(newFilePath_);
  platform::fs::File file =
      platform::fs::File::Open(newFilePath_, platform::fs::Access::Write, platform::fs::Disposition::CreateNew);
  return file && file.Write(bytes) && file.Flush() && platform::MakeFileExecutable(newFilePath_);
}

// Only an installed updater is replaced: without one there is nothing this program may swap.
bool CUpdaterSwap::ReplaceUpdater() const {
  platform::fs::FileInfo info;
  // MOVEFILE_REPLACE_EXISTING lets the rename overwrite the installed updater in one step.
  return platform::fs::GetFileInfo(updaterPath_, info) && info.isRegularFile &&
         platform::fs::MoveFileEx(newFilePath_, updaterPath_, platform::fs::MOVEFILE_REPLACE_EXISTING);
}

void CUpdaterSwap::RemoveLeftovers() const {
  platform::fs::DeleteFile(newFilePath_);
  platform::fs::DeleteFile(backupPath_);
}

}  // namespace service
