/*
 * A second instance passes its start-up text to the running window by the route ClassifyStartText
 * picks. For an area transfer it creates the named shared area and takes its writer lock. It holds
 * that lock from before the write until the receiver has emptied the area or its window is gone,
 * and announces the text with a message naming the area. Page commands are posted as two numbers
 * instead. On the receiving side, TakeHandOffText reads and clears an area, and
 * ClearStaleHandOffTexts empties both at start-up.
 */
#include "shell/instance_hand_off.h"

#include <optional>
#include <thread>

#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"
#include "shell/link_kinds.h"
#include "shell/remote_command.h"
#include "foundation/messages/window_messages.h"

namespace {

using platform::ipc::RemoteWindow;
using platform::ipc::SharedMemory;

// Maps the two area names to the value carried by the announcement; for any other name the text is
// written but no announcement is sent.
bool AreaAnnouncement(std::wstring_view areaName, HandOffArea& area) {
  if (areaName == kUrlSharedMemory) area = HandOffArea::kUrl;
  else if (areaName == kGidSharedMemory) area = HandOffArea::kGid;
  else return false;
  return true;
}

// Asks the receiver's process whether its window still exists, every tenth poll only: each question costs
// the user-interface instance a connection, and a wait may last as long as the receiver keeps the text. Only a
// definite answer counts: a receiver that is merely slow to answer must not lose the text.
class ReceiverWatch {
 public:
  explicit ReceiverWatch(const RemoteWindow& window) : window_(window) {}
  bool IsGone() {
    // polls_ starts at 1, so the first question comes on the tenth poll and then on every tenth
    // after it.
    if (polls_++ % kPollsPerQuestion != 0) return false;
    // Any answer other than kGone, including a failed query, counts as still there.
    return platform::ipc::QueryRemoteWindow(window_) == platform::ipc::RemoteWindowState::kGone;
  }

 private:
  static constexpr int kPollsPerQuestion = 10;
  const RemoteWindow& window_;
  int polls_ = 1;
};

// Waits for the area's writer lock, giving up once nobody is left to take the text.
bool LockWhileReceiverLives(const RemoteWindow& window, const SharedMemory& area,
                            std::optional<SharedMemory::ExclusiveLock>& lock) {
  ReceiverWatch receiver(window);
  for (;;) {
    // Tries without blocking so that the receiver's window can be checked between attempts; a
    // blocking wait could outlast it.
    lock.emplace(area, SharedMemory::LockWait::kTry);
    if (lock->IsHeld()) return true;
    lock.reset();
    if (receiver.IsGone()) return false;
    std::this_thread::sleep_for(kHandOffPollInterval);
  }
}

void WaitUntilTaken(const RemoteWindow& window, const SharedMemory& area) {
  ReceiverWatch receiver(window);
  while (!area.IsEmpty()) {
    if (receiver.IsGone()) return;
    std::this_thread::sleep_for(kHandOffPollInterval);
  }
}

void PostRemoteCommand(const RemoteWindow& window, const std::wstring& text) {
  RemoteCommand command = BuildRemoteCommand(text);
  platform::ipc::PostRemoteMessage(window, WM_ZEDAROV_REMOTE_COMMAND, command.page, command.downloadId);
}

}  // namespace

HandOffRoute ClassifyStartText(std::wstring_view text) {
  // Tested before the link check, so an engine completion text that names a torrent file still
  // goes to the gid area.
  if (IsEngineCompletionText(text)) return HandOffRoute::kGidArea;
  if (IsTorrentFile(text) || IsDownloadLink(text)) return HandOffRoute::kUrlArea;
  if (IsRemoteCommandText(text)) return HandOffRoute::kRemoteCommand;
  // Any text that fits no other route also goes through the gid area.
  return HandOffRoute::kGidArea;
}

void HandOffToRunningInstance(const RemoteWindow& window, std::wstring_view areaName, std::wstring_view text) {
  SharedMemory area;
  if (!area.Create(areaName)) return;
  // Lives in this scope so the lock stays held through the write, the announcement and the wait
  // for the text to be taken, and is released only on return.
  std::optional<SharedMemory::ExclusiveLock> lock;
  if (!LockWhileReceiverLives(window, area, lock)) return;
  // Written under the lock, so a text left by a dead writer is simply overwritten.
  area.WriteText(platform::text::WideToAnsi(text));
  HandOffArea announcement;
  if (AreaAnnouncement(areaName, announcement)) {
    platform::ipc::SendRemoteMessage(window, WM_ZEDAROV_SHARED_MEMORY, static_cast<WPARAM>(announcement), 0);
  }
  WaitUntilTaken(window, area);
}

void HandOffStartText(const RemoteWindow& window, const std::wstring& text) {
  switch (ClassifyStartText(text)) {
    case HandOffRoute::kUrlArea:
      HandOffToRunningInstance(window, kUrlSharedMemory, NormalizeDownloadLink(text));
      platform::OutputDebugString(L"\r\n ================ down start ==================");
      return;
    case HandOffRoute::kRemoteCommand:
      PostRemoteCommand(window, text);
      return;
    case HandOffRoute::kGidArea:
      HandOffToRunningInstance(window, kGidSharedMemory, text);
      platform::OutputDebugString(L"\r\n ================ down complete ==================");
      return;
  }
}

RemoteWindow FindRunningMainWindow() {
  RemoteWindow window = platform::ipc::FindRemoteWindow(kMainWindowClass, kMainWindowCaption);
  if (!window.IsNull()) platform::ipc::ActivateRemoteWindow(window);
  return window;
}

std::wstring TakeHandOffText(std::wstring_view areaName) {
  SharedMemory area;
  if (!area.Open(areaName)) return {};
  std::string text = area.ReadText();
  // Clearing after the read is what a waiting writer sees as the text being taken.
  area.Clear();
  return platform::text::AnsiToWide(text);
}

void ClearStaleHandOffTexts() {
  for (const wchar_t* name : {kGidSharedMemory, kUrlSharedMemory}) {
    SharedMemory area;
    if (area.Open(name)) area.Clear();
  }
}
