#include "shell/misc_thread.h"

#include "kit/nbase/thread_manager.h"
#include "platform/crash/crash_filter.h"

MiscThread::MiscThread(std::string name, int managedId) : nbase::FrameworkThread(std::move(name)), managedId_(managedId) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
  // Long tasks run here (uninstalls, the service start): a stack overflow must still reach the crash filter.
  platform::crash::InstallCrashStackForCurrentThread();
  nbase::ThreadManager::RegisterThread(managedId_);
}

void MiscThread::Cleanup() { nbase::ThreadManager::UnregisterThread(); }
