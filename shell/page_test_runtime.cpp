#include "shell/page_test_runtime.h"

#include "browser/browser_test_host.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "kit/nbase/thread_manager.h"
#include "shell/cef_manager.h"

namespace nim_comp {

PageTestRuntime::PageTestRuntime(const devportal::PortalServer& portal, const std::string& web_extension_dir) {
  if (!cefrt::InitToolkitForTests()) {
    error_ = "needs a display (run under xvfb-run)";
    return;
  }
  loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  registered_ = nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
  if (!registered_) {
    error_ = "the UI thread could not be registered";
    return;
  }
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost,
                                        L"127.0.0.1:" + std::to_wstring(portal.TlsPort()));
  foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                        devportal::CertificateFile("ca.pem").wstring());
  runtime_started_ = CefManager::GetInstance()->Initialize(web_extension_dir, "");
  if (!runtime_started_) error_ = "the browser runtime did not start";
}

PageTestRuntime::~PageTestRuntime() {
  if (runtime_started_) CefManager::GetInstance()->UnInitialize();
  foundation::ClearProductSettingOverrides();
  if (registered_) nbase::ThreadManager::UnregisterThread();
  loop_.reset();
}

}  // namespace nim_comp
