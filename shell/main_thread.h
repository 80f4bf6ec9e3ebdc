#pragma once
// The UI thread "MainThread" (managed id 0), run on the process's own thread by the start-up. Before its loop it
// starts the background thread, opens the skin archive, starts the kit, creates the main window centred and shows
// it, and lets other processes find the window (a second instance hands its text over that way). After its loop it
// closes the archive and stops the background thread, which finishes the task it is running first (waited for a
// bounded time; nothing is ever killed).

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "kit/nbase/callback.h"
#include "kit/nbase/framework_thread.h"
#include "kit/win_defs.h"

class KitResources;
class KitWindowEndpoint;
class MiscThread;

class MainThread : public nbase::FrameworkThread, public nbase::SupportWeakCallback {
 public:
  static constexpr std::chrono::milliseconds kBackgroundThreadStopBound{10000};

  MainThread();
  ~MainThread() override;

  void SetCommandLine(std::wstring command_line) { command_line_ = std::move(command_line); }
  // The skin archive to open (the executable's own by default).
  void SetSkinArchive(std::span<const std::uint8_t> archive) { skin_archive_ = archive; }
  // The main window while it lives; null before Init and after it closed.
  HWND MainWindow() const { return main_window_; }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  void CreateMainWindow();
  void StopBackgroundThread();

  std::wstring command_line_;
  std::span<const std::uint8_t> skin_archive_;
  std::unique_ptr<MiscThread> misc_thread_;
  std::unique_ptr<KitResources> kit_resources_;
  std::unique_ptr<KitWindowEndpoint> endpoint_;
  HWND main_window_ = nullptr;
};
