#pragma once
// A sink that collects a download into a byte string owned by the caller (small files fetched whole).
//
// The bytes come from outside, so the sink is bounded: it takes at most `maxBytes` over its life and refuses any
// block that would pass them, which ends the transfer with a write error. The default fits every small file the
// program fetches this way (lists, word files, listings) with a wide margin. A cap of 0 takes nothing: unlike
// CHttpClient::maxResponseBytes, the sink has no "unbounded" value.

#include <cstddef>
#include <string>

#include "downloads/iq_download_file.h"

class CDownLoadToMemFile : public IQDownloadFile {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{16} << 20;

  explicit CDownLoadToMemFile(std::string* target = nullptr, std::size_t maxBytes = kDefaultMaxBytes)
      : target(target), maxBytes_(maxBytes) {}

  int Open() override;
  int Seek(uint32_t position) override;
  // Appends the whole block to the target; -1, appending nothing, when the block would pass the cap.
  int Write(const void* data, uint32_t size) override;
  int Close() override;
  int OnProgress(double ratio) override;

  std::string* target;  // not owned

 private:
  std::size_t maxBytes_;
  std::size_t taken_ = 0;
};
