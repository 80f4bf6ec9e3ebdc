/*
 * Provides the shared pieces of the search tests. A window records the custom messages sent to it,
 * copying any text they carry. A global environment starts one TLS portal with pace, hot-word,
 * catalogue and icon routes, points the product settings at it, and takes it all down once every
 * test has run. Tests call ForgetPortalState between cases so that recorded calls and planned
 * answers do not carry over.
 */
#include "windows/search_test_fixture.h"

#include <ostream>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/catalogue/hotword_routes.h"
#include "devportal/catalogue/request_pace.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/curl_global.h"
#include "kit/messages/window_messages.h"
#include "platform/text/text.h"

namespace windows_test {

// Prints the message in hex and the copied text as UTF-8, so a failed comparison of Heard values
// shows readable text.
void PrintTo(const Heard& heard, std::ostream* os) {
  *os << "{0x" << std::hex << heard.message << std::dec << ", " << heard.wParam << ", " << heard.lParam << ", \""
      << platform::text::WideToUtf8(heard.text) << "\"}";
}

MainWindowStandIn::MainWindowStandIn() {
  hwnd_ = kit::CreateWindowHandle({L"StandInMainWindow", L"main", [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                     // Messages below the download-progress message, and
                                     // icon-ready messages, are answered but not recorded, which
                                     // keeps other messages out of Messages().
                                     if (message < WM_ZEDAROV_DOWNLOAD_PROGRESS || message == WM_ZEDAROV_ICON_READY) return LRESULT{0};
                                     windows_test::Heard heard{message, wParam, lParam, {}};
                                     if ((message == WM_ZEDAROV_SET_SEARCH_TEXT ||
                                          message == WM_ZEDAROV_SEARCH_RESULT) && wParam) {
                                       // The string is copied out at once, and wParam is zeroed
                                       // because the pointer differs each time, which lets tests
                                       // compare Heard values with ==.
                                       heard.text = *reinterpret_cast<const std::wstring*>(wParam);
                                       heard.wParam = 0;  // a pointer, different each time
                                     }
                                     std::lock_guard guard(lock_);
                                     heard_.push_back(std::move(heard));
                                     return LRESULT{0};
                                   },
                                   true});
}

MainWindowStandIn::~MainWindowStandIn() { kit::DestroyWindow(hwnd_); }

std::vector<Heard> MainWindowStandIn::Messages() const {
  std::lock_guard guard(lock_);
  // Returns a copy taken under the lock, so callers can inspect it while further messages are
  // recorded.
  return heard_;
}

void MainWindowStandIn::Clear() {
  std::lock_guard guard(lock_);
  heard_.clear();
}

void SearchPortalEnvironment::SetUp() {
  ASSERT_TRUE(CurlGlobalInit());
  program_ = std::make_unique<vztest::FakeProgramFolder>();
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = -1;
  portal_ = std::make_unique<devportal::PortalServer>(options);
  portal_->AddRoutes(devportal::RegisterRequestPaceRoutes);
  portal_->AddRoutes(devportal::RegisterHotwordRoutes);
  portal_->AddRoutes(devportal::RegisterCatalogueRoutes);
  portal_->AddRoutes(devportal::RegisterIconRoutes);
  // A failed start ends SetUp here, before any setting is pointed at a portal that is not
  // listening.
  ASSERT_TRUE(portal_->Start());
  PointSettingsAtPortal();
}

void SearchPortalEnvironment::TearDown() {
  // The pieces are taken down in the reverse order of SetUp: pace and portal first, then the
  // setting overrides, then the program folder.
  devportal::ClearRequestPace();
  portal_.reset();
  foundation::ClearProductSettingOverrides();
  program_.reset();
}

void SearchPortalEnvironment::PointSettingsAtPortal() {
  // Every host setting names the same loopback TLS port, and the CA bundle is the test
  // certificate's, so each host resolves to this one portal and its certificate checks against
  // that bundle.
  const std::wstring host = platform::text::Utf8ToWide("127.0.0.1:" + std::to_string(portal_->TlsPort()));
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::CatalogueApiHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::ImageHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                        devportal::CertificateFile("ca.pem").wstring());
}

void SearchPortalEnvironment::ForgetPortalState() {
  devportal::ClearRequestPace();
  devportal::ClearHotwordCalls();
  devportal::ClearCatalogueCalls();
}

// Registered before main runs, for every test binary that links this file.
[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SearchPortalEnvironment);

}  // namespace windows_test
