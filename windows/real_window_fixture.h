#pragma once
// What an auxiliary window needs to open in a test as it opens in the program, on the test's X server: the real
// display with its pointer and keyboard (first member, so it goes last), the program's own skin and pictures at the
// test's scale, a program folder of the suite's own (the client object and the icon cache are made from it once per
// process), the devportal on loopback over TLS with the routes the windows talk to and the program's hosts and CA
// aimed at it, the shell's "open" recorded, and message boxes and pickers answered by the test.
//
// A derived suite names its routes in SetUpTestSuite (StartPortal) and may set scale_ in its constructor.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "foundation/settings/setting_data.h"
#include "kit/comp/dialog_responders.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/control.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/window_impl_base.h"
#include "platform/process/shell_execute.h"
#include "service/client_service.h"
#include "testing/fake_program.h"
#include "testing/process_runtime_dir.h"

namespace windows::testing {

class RealWindowTest : public ::testing::Test {
 protected:
  // The devportal with the client service and `routes`, the client object and the program's hosts aimed at it.
  static void StartPortal(const std::vector<devportal::RouteModule>& routes) {
    // The client object and the icon cache are made once per process and keep the paths of the first suite's
    // program folder (ctest runs every test in a process of its own).
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    // Named in the environment before the first thread starts (the portal's, the display's), for the whole process;
    // the toolkit's own variables are set by its start, so it starts before the portal too.
    vztest::ProcessRuntimeDir::Path();
    vztest::ProcessRuntimeDir::Empty();
    kit::test::RealDisplay::StartGtk();
    devportal::ServerOptions options = devportal::LoopbackOptions();
    options.plainPort = -1;
    portal_ = std::make_unique<devportal::PortalServer>(options);
    portal_->AddRoutes(devportal::RegisterClientServiceRoutes);
    for (const devportal::RouteModule& module : routes) portal_->AddRoutes(module);
    ASSERT_TRUE(portal_->Start());
    service::CClientService& client = service::CClientService::Instance();
    client.LoadIniSettings();
    client.Request().SetBaseAddress(portal_->TlsUrl("/"));
    client.Request().SetCaBundleFile(devportal::CertificateFile("ca.pem").string());
  }
  // Before the process's own statics go: the program folder puts the platform's paths back.
  static void TearDownTestSuite() {
    portal_.reset();
    program_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    harness_ = std::make_unique<kit::DefaultSkinHarness>(scale_);
    ASSERT_TRUE(harness_->IsLoaded());
    ASSERT_TRUE(archive_.OpenFromMemory(EmbeddedSkinArchive()));
    ui::WindowImplBase::SetImageCache(&images_);
    // Fades end at once, so what X shows right after a change is the change's end state.
    ui::Control::SetAnimationMode(ui::AnimationMode::kOff);
    const std::string host = portal_->TlsUrl("").substr(std::string("https://").size());
    const std::wstring wideHost(host.begin(), host.end());
    foundation::SetProductSettingOverride(foundation::ProductSetting::QuestionHost, wideHost);
    foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                          devportal::CertificateFile("ca.pem").wstring());
    CSettingData::ResetForTesting();
    platform::SetShellRecordingForTesting(true);
    platform::TakeRecordedShellCalls();
    kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDOK; });
    devportal::ClearClientServiceCalls();
  }
  void TearDown() override {
    kit::test::SetMessageBoxResponder(nullptr);
    kit::test::SetPickerResponder(nullptr);
    platform::SetShellRecordingForTesting(false);
    foundation::ClearProductSettingOverrides();
    ui::Control::SetAnimationMode(ui::AnimationMode::kAuto);
    ui::WindowImplBase::SetImageCache(nullptr);
    harness_.reset();
  }

  // A window made and shown as its opener makes it; the kit owns it.
  template <typename Form>
  Form* Open(Form* form, HWND owner = nullptr, std::uint32_t style = WS_POPUP) {
    EXPECT_NE(form->Create(owner, L"test", style, 0), nullptr);
    form->CenterWindow();
    form->ShowWindow(true, true);
    return form;
  }

  // The texts of the message boxes shown since the last call.
  static std::vector<std::wstring> TakeMessages() {
    std::vector<std::wstring> texts;
    for (const kit::test::DialogCall& call : kit::test::MessageBoxCalls()) texts.push_back(call.text);
    kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDOK; });
    return texts;
  }

  // Every text the window paints now has its glyphs in the fonts at hand.
  static void ExpectNoMissingGlyphs(ui::WindowImplBase& form) {
    const ui::UiRect outer = form.GetWindowRect(true);
    kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), form.GetRenderOptions());
    form.PaintWindow(canvas.Context());
    EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
  }

  // Reference pictures are named "<name>_<scale>.png".
  std::string Reference(const std::string& name) const { return name + "_" + std::to_string(scale_) + ".png"; }

  kit::test::RealDisplay display_;
  int scale_ = 100;
  std::unique_ptr<kit::DefaultSkinHarness> harness_;
  SkinArchive archive_;
  kit::ArchiveImageSource source_{archive_};
  kit::ImageCache images_{source_, kit::DefaultSkinHarness::kThemeRoot};

  static inline std::unique_ptr<vztest::FakeProgramFolder> program_;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
};

}  // namespace windows::testing
