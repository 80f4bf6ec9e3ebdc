#pragma once
// The background thread "Global Misc Thread" (managed id 1): the main window's service start, the download
// engine's completion handler and the uninstall tasks run on it one at a time in posting order.

#include <string>

#include "kit/nbase/callback.h"
#include "kit/nbase/framework_thread.h"

class MiscThread : public nbase::FrameworkThread, public nbase::SupportWeakCallback {
 public:
  MiscThread(std::string name, int managedId);
  ~MiscThread() override;

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  int managedId_;
};
