#include "shell/misc_thread.h"

#include "kit/nbase/thread_manager.h"

MiscThread::MiscThread(std::string name, int managedId) : nbase::FrameworkThread(std::move(name)), managedId_(managedId) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() { nbase::ThreadManager::RegisterThread(managedId_); }

void MiscThread::Cleanup() { nbase::ThreadManager::UnregisterThread(); }
