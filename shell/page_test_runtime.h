#pragma once
// What a test suite of real pages in the browser runtime starts once: the toolkit, the UI thread's loop, the
// product's portal settings pointed at a test devportal (its host and the test CA), and the runtime with our web
// extension. Destroying it ends them in reverse.

#include <memory>
#include <string>

#include "devportal/portal_server.h"
#include "kit/nbase/message_loop.h"

namespace nim_comp {

class PageTestRuntime {
 public:
  PageTestRuntime(const devportal::PortalServer& portal, const std::string& web_extension_dir);
  ~PageTestRuntime();
  PageTestRuntime(const PageTestRuntime&) = delete;
  PageTestRuntime& operator=(const PageTestRuntime&) = delete;

  // Empty once everything started, else what did not.
  const std::string& error() const { return error_; }
  nbase::MessageLoop& loop() { return *loop_; }

 private:
  std::string error_;
  std::unique_ptr<nbase::MessageLoop> loop_;
  bool registered_ = false;
  bool runtime_started_ = false;
};

}  // namespace nim_comp
