#pragma once
// The output sink a download-kind transfer of CHttpClient writes into. The client calls Open once before the
// transfer, Write for every received block in arrival order and OnProgress from its progress callback (both on the
// transfer's thread, interleaved in any order), then Close once, whether the transfer succeeded or not.
// It lives with the client so that the HTTP layer depends on nothing above it; the download subsystem's sinks
// implement it.

#include <cstdint>

class IQDownloadFile {
 public:
  virtual ~IQDownloadFile() = default;

  // 0 when the sink is ready to receive; anything else fails the transfer before it starts.
  virtual int Open() = 0;
  // 0 when positioned at the absolute byte `position`. The client never calls it.
  virtual int Seek(uint32_t position) = 0;
  // A negative result refuses the block, which ends the transfer with a write error.
  virtual int Write(const void* data, uint32_t size) = 0;
  virtual int Close() = 0;
  // `ratio` is the fraction received, 0.0 to 1.0 (exactly 0.0 while the total is unknown). Non-zero aborts.
  virtual int OnProgress(double ratio) = 0;
};
