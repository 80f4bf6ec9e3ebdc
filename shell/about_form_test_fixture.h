#pragma once
// What an About window needs to open in a test as it opens in the program: the program's own skin and pictures,
// a client settings file with a known version text, a portal host of the test's own, and the shell's "open"
// recorded instead of started.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/config/product_settings.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/win_defs.h"
#include "platform/ini/profile.h"
#include "platform/process/shell_execute.h"
#include "service/client_service.h"
#include "shell/about_form.h"
#include "testing/fake_program.h"

// Not plain ASCII, so a version text read as UTF-8 instead of the ANSI code page shows.
inline constexpr wchar_t kTestVersionShow[] = L"2.0.1 测试版";
inline constexpr wchar_t kTestPortalHost[] = L"portal.example.test:8443";

class AboutFormFixture : public ::testing::Test {
 protected:
  // The client settings are read once per process, as start-up reads them.
  static void SetUpTestSuite() {
    program_ = std::make_unique<vztest::FakeProgramFolder>();
    platform::ini::WritePrivateProfileString(L"soft", L"versionShow", kTestVersionShow,
                                             program_->ProgramFolder() + L"dozuvazave.ini");
    service::CClientService::Instance().LoadIniSettings();
  }
  static void TearDownTestSuite() { program_.reset(); }

  void SetUp() override {
    harness_ = std::make_unique<kit::DefaultSkinHarness>();
    ASSERT_TRUE(harness_->IsLoaded());
    ASSERT_TRUE(archive_.OpenFromMemory(EmbeddedSkinArchive()));
    ui::WindowImplBase::SetImageCache(&images_);
    foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost, kTestPortalHost);
    platform::SetShellRecordingForTesting(true);
    platform::TakeRecordedShellCalls();
  }
  void TearDown() override {
    loop_.reset();
    platform::SetShellRecordingForTesting(false);
    foundation::ClearProductSettingOverrides();
    ui::WindowImplBase::SetImageCache(nullptr);
    harness_.reset();
  }

  // A new About window, shown; the kit owns it.
  AboutForm* Open(std::uint32_t style = WS_POPUP | WS_VISIBLE) {
    auto* form = new AboutForm();
    EXPECT_NE(form->Create(nullptr, L"About", style, 0), nullptr);
    return form;
  }

  static inline std::unique_ptr<vztest::FakeProgramFolder> program_;
  std::unique_ptr<kit::DefaultSkinHarness> harness_;
  SkinArchive archive_;
  kit::ArchiveImageSource source_{archive_};
  kit::ImageCache images_{source_, kit::DefaultSkinHarness::kThemeRoot};
  std::unique_ptr<nbase::MessageLoop> loop_ =
      std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
};
