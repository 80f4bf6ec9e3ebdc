#pragma once
// SwiperFormPreparer: the carousel image window's one thread that decodes and scales pictures fetched ahead, so
// the first turn to a picture copies pixels instead of decoding a 4K file on the UI thread.
//
// The window queues a picture with the size it will be shown at; the thread prepares it (SwiperFormPicture::Prepare)
// and posts `message` to the window, whose procedure takes the finished pictures with TakePrepared. The queue and
// the finished pictures are shared with the thread, so a thread that outlives its window touches nothing of it.
// Destroying the preparer asks the thread to stop and waits a bounded time: a picture being decoded is finished,
// the ones still queued are dropped, and a window's destruction never hangs on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/ui_types.h"
#include "kit/win_defs.h"
#include "platform/thread/thread_handle.h"
#include "windows/swiper_form_picture.h"

class SwiperFormPreparer {
 public:
  // Longer than the decoding and scaling of the largest picture the icon cache keeps.
  static constexpr std::uint32_t kStopWaitMs = 3000;

  struct Finished {
    std::wstring url;
    SwiperFormPicture::Prepared picture;
  };

  SwiperFormPreparer(HWND window, UINT message);
  ~SwiperFormPreparer();
  SwiperFormPreparer(const SwiperFormPreparer&) = delete;
  SwiperFormPreparer& operator=(const SwiperFormPreparer&) = delete;

  // Queues the picture file of `url`, to be shown at `size` physical pixels; the thread starts with the first.
  void Queue(const std::wstring& url, const std::wstring& path, ui::UiSize size, int dpi_percent);
  // The same for the picture the window is to show now: it goes before every other queued one (a queued job of the
  // same URL is replaced), unless the thread is preparing that URL already.
  void QueueFirst(const std::wstring& url, const std::wstring& path, ui::UiSize size, int dpi_percent);
  // The pictures finished since the last call, oldest first.
  std::vector<Finished> TakePrepared();
  // Pictures queued or being prepared.
  bool IsBusy() const;

  // Preparing threads running in the process (each ends with its window).
  static int RunningThreads();

 private:
  struct Shared;
  static void Run(const std::shared_ptr<Shared>& shared);
  void StartThread();

  std::shared_ptr<Shared> shared_;
  platform::ThreadHandle thread_;
};
