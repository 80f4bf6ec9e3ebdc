/*
 * Only Write does work: it appends whole blocks to the caller's string within the byte cap, and
 * every other call succeeds and does nothing.
 */
#include "downloads/down_load_to_mem_file.h"

int CDownLoadToMemFile::Open() { return 0; }

int CDownLoadToMemFile::Seek(uint32_t /*position*/) { return 0; }

int CDownLoadToMemFile::Write(const void* data, uint32_t size) {
  // A null target, null data or size 0 succeeds without counting against the cap.
  if (target == nullptr || data == nullptr || size == 0) return 0;
  if (size > maxBytes_ - taken_) return -1;
  target->append(static_cast<const char*>(data), size);
  taken_ += size;
  return 0;
}

int CDownLoadToMemFile::Close() { return 0; }

int CDownLoadToMemFile::OnProgress(double /*ratio*/) { return 0; }
