// A small stand-in for the program in the shell's process tests. Each line it writes to standard output
// reports one thing it did or received.
//   shell_test_instance first [keep-gid]   the user-interface instance: clears stale texts, publishes the main
//                                          window and reports what reaches it (activations included); "close" on standard input
//                                          destroys the window, end of input ends the process
//   shell_test_instance second <text>      a second instance handing <text> to the running one
//   shell_test_instance native <file>      reads one native message, answers "OK", writes the text to <file>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "kit/messages/window_messages.h"
#include "kit/nbase/framework_thread.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/text/text.h"
#include "shell/instance_hand_off.h"
#include "shell/kit_window_endpoint.h"
#include "shell/misc_thread.h"
#include "shell/native_message.h"
#include "foundation/messages/window_messages.h"

namespace {

void Say(const std::string& line) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

class FirstInstance : public nbase::FrameworkThread {
 public:
  explicit FirstInstance(bool keepGid) : nbase::FrameworkThread("MainThread"), keepGid_(keepGid) {}

 protected:
  void Init() override {
    nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
    misc_.Start();
    misc_.WaitUntilStarted();
    ClearStaleHandOffTexts();
    window_ = kit::CreateWindowHandle({kMainWindowClass, kMainWindowCaption,
                                       [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                         return HandleMessage(message, wParam, lParam);
                                       }});
    endpoint_.Start();
    std::thread(&FirstInstance::ReadCommands, this, nbase::MessageLoop::Current()).detach();
    Say("ready");
  }

  void Cleanup() override {
    endpoint_.Stop();
    misc_.Stop();
    nbase::ThreadManager::UnregisterThread();
  }

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ZEDAROV_REMOTE_COMMAND) {
      if (kit::HeapText text = kit::TakeHeapText(wParam)) {
        Say("command with text " + Utf8(*text));
      } else {
        Say("command " + std::to_string(wParam) + " " + std::to_string(lParam));
      }
    } else if (message == WM_ZEDAROV_SHARED_MEMORY && wParam == static_cast<WPARAM>(HandOffArea::kUrl)) {
      Say("url " + Utf8(TakeHandOffText(kUrlSharedMemory)));
    } else if (message == WM_ZEDAROV_SHARED_MEMORY && wParam == static_cast<WPARAM>(HandOffArea::kGid)) {
      if (keepGid_) {
        Say("gid announced");
      } else {
        // As the engine's completion handler does: the text is taken later, on the background thread.
        nbase::ThreadManager::PostTask(MISC_THREAD_ID, [] { Say("gid " + Utf8(TakeHandOffText(kGidSharedMemory))); });
      }
    } else if (message == WM_USER) {
      kit::HeapText text = kit::TakeHeapText(wParam);
      Say("text " + (text ? Utf8(*text) : std::string("-")));
    } else if (message > WM_USER) {
      Say("message " + std::to_string(message) + " " + std::to_string(wParam));
    }
    return 0;
  }

  void ReadCommands(nbase::MessageLoop* loop) {
    std::string command;
    while (std::getline(std::cin, command)) {
      if (command == "close") {
        loop->PostTask([this] {
          kit::DestroyWindow(window_);
          Say("closed");
        });
      }
    }
    loop->PostTask([loop] { loop->Quit(); });
  }

  bool keepGid_;
  MiscThread misc_{"Global Misc Thread", MISC_THREAD_ID};
  // The hand-off's messages, and texts posted as WM_USER for the tests of heap texts across processes.
  KitWindowEndpoint endpoint_{RemoteMessages{.posted = {WM_ZEDAROV_REMOTE_COMMAND},
                                             .sent = {WM_ZEDAROV_SHARED_MEMORY},
                                             .postedTexts = {WM_USER}},
                              [](HWND) {
                                const bool onUiThread = nbase::ThreadManager::CurrentThreadId() == UI_THREAD_ID;
                                Say(onUiThread ? "activated" : "activated off the UI thread");
                              }};
  HWND window_ = nullptr;
};

int RunSecond(const std::string& text) {
  platform::ipc::RemoteWindow window = FindRunningMainWindow();
  if (window.IsNull()) {
    Say("none");
    return 3;
  }
  HandOffStartText(window, platform::text::Utf8ToWide(text));
  Say("handed");
  return 0;
}

int RunNative(const std::string& recordFile) {
  std::wstring text = ReadNativeMessage();
  if (!text.empty()) WriteNativeMessageReply("OK");
  std::ofstream(recordFile, std::ios::binary) << Utf8(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "first") {
    FirstInstance instance(argc > 2 && std::string(argv[2]) == "keep-gid");
    instance.RunOnCurrentThreadWithLoop();
    return 0;
  }
  if (mode == "second" && argc == 3) return RunSecond(argv[2]);
  if (mode == "native" && argc == 3) return RunNative(argv[2]);
  return 2;
}
