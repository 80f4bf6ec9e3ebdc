#pragma once
// One queued picture download of QDownloadIconMgr, and the sink its transfer writes into. The bytes go to a part
// file beside the target ("<target>.part") as they come; after a transfer that answered 200 Commit puts the
// file under the target name in one rename, after any other Discard removes it. So a reader never finds a
// half-written picture under the name (the kit keeps what it decoded once), and a failed transfer leaves an
// earlier picture as it was.
//
// The task also carries whom to tell: after a transfer answered 200 the worker posts WM_ZEDAROV_ICON_READY to the
// notify window (none: nobody is told) with the id and the notify value.

#include <cstdint>
#include <string>

#include "downloads/iq_download_file.h"
#include "kit/win_defs.h"
#include "platform/fs/file.h"

class CDownIconTask : public IQDownloadFile {
 public:
  CDownIconTask(std::wstring url, std::wstring targetPath, std::int32_t id, HWND notifyWindow,
                std::int32_t notifyValue);
  CDownIconTask(const CDownIconTask&) = delete;
  CDownIconTask& operator=(const CDownIconTask&) = delete;

  const std::wstring& Url() const { return url_; }
  const std::wstring& TargetPath() const { return targetPath_; }
  const std::wstring& PartPath() const { return partPath_; }
  std::int32_t Id() const { return id_; }
  HWND NotifyWindow() const { return notifyWindow_; }
  std::int32_t NotifyValue() const { return notifyValue_; }

  // The part file, closed, replaces the target. False (the part removed) when the rename failed.
  bool Commit();
  // The part file is closed and removed; the target is not touched.
  void Discard();

  // 0 when the part file is open for writing (created or emptied), 1 when it cannot be opened.
  int Open() override;
  // 0 when the write position moved; 1 when the file is not open or the move failed.
  int Seek(std::uint32_t position) override;
  // 0 when the bytes were written. -1 when the file is not open or the write failed: the transfer then fails
  // instead of announcing a picture that is not on disk.
  int Write(const void* data, std::uint32_t size) override;
  // 0 when an open file was closed, 1 when none was open.
  int Close() override;
  // Always 0: an icon transfer is never given up for its progress (a stop request still ends it).
  int OnProgress(double ratio) override;

 private:
  std::wstring url_;
  std::int32_t id_;
  platform::fs::File stream_;
  std::wstring targetPath_;
  std::wstring partPath_;
  HWND notifyWindow_;
  std::int32_t notifyValue_;
};
