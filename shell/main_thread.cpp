#include "shell/main_thread.h"

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/window_impl_base.h"
#include "shell/cef_form.h"
#include "shell/kit_resources.h"
#include "shell/kit_window_endpoint.h"
#include "shell/misc_thread.h"
#include "platform/trace/trace.h"

namespace {

constexpr std::uint32_t kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// A second instance's activation: the window restored and brought to the front.
void Activate(HWND hwnd) {
  ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(hwnd);
  if (!window) return;
  if (window->IsMinimized()) window->Restore();
  window->ShowWindow(true, true);
}

}  // namespace

MainThread::MainThread() : nbase::FrameworkThread("MainThread"), skin_archive_(EmbeddedSkinArchive()) {}

MainThread::~MainThread() { Stop(); }

void MainThread::Init() {
  nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
  misc_thread_ = std::make_unique<MiscThread>("Global Misc Thread", MISC_THREAD_ID);
  misc_thread_->Start();
  misc_thread_->WaitUntilStarted();
  kit_resources_ = std::make_unique<KitResources>();
  kit_resources_->Open(skin_archive_);
  // Published before the window is made: a second start during the window's own start (its first page, the
  // connectivity probe) finds it and waits for it instead of becoming another main window.
  endpoint_ = std::make_unique<KitWindowEndpoint>(HandOffMessages(), Activate);
  endpoint_->Start();
  CreateMainWindow();
}

void MainThread::CreateMainWindow() {
  auto* form = new CefForm(command_line_);
  main_window_ = form->Create(nullptr, CefForm::kCaption, kMainWindowStyle, 0, false);
  if (!main_window_) return;  // the kit has let the form go
  form->CenterWindow();
  form->ShowWindow(true, true);
  // Brought to the front once, then an ordinary window again, a pixel up and left of its centred place.
  const ui::UiRect rect = form->GetWindowRect();
  form->SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
  form->SetWindowPos(HWND_NOTOPMOST, rect.left - 1, rect.top - 1, 0, 0, SWP_NOSIZE);
}

void MainThread::Cleanup() {
  if (endpoint_) endpoint_->Stop();
  endpoint_.reset();
  main_window_ = nullptr;
  kit_resources_.reset();
  StopBackgroundThread();
  nbase::ThreadManager::UnregisterThread();
}

// The background thread finishes the task it runs and ends. A task that runs on (an uninstaller the user still
// answers, a transfer) is not waited for without end: after the bound the thread is left to finish on its own and
// the process goes on to exit.
void MainThread::StopBackgroundThread() {
  if (!misc_thread_) return;
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [] { nbase::MessageLoop::Current()->Quit(); });
  const bool ended =
      kit::WaitWithMessagePump([this] { return !misc_thread_->IsRunning(); }, kBackgroundThreadStopBound);
  if (ended) {
    misc_thread_.reset();
  } else {
    platform::OutputDebugString("main thread: the background thread is still busy; it is left to finish");
    misc_thread_.release();
  }
}
