#pragma once
// A sink that collects a download into a byte string owned by the caller (small files fetched whole).

#include <string>

#include "downloads/iq_download_file.h"

class CDownLoadToMemFile : public IQDownloadFile {
 public:
  explicit CDownLoadToMemFile(std::string* target = nullptr) : target(target) {}

  int Open() override;
  int Seek(uint32_t position) override;
  // Appends the bytes to the target; never refuses a block.
  int Write(const void* data, uint32_t size) override;
  int Close() override;
  int OnProgress(double ratio) override;

  std::string* target;  // not owned
};
