// The main window under Xvfb with a real browser on the devportal's test pages: what it opens with, and how it
// starts.
#include <gmock/gmock.h>

#include "shell/cef_form_test_fixture.h"

namespace cef_form_test {
namespace {


// Each case opens its own window, checks the first loaded address, then destroys the window and
// stops the services, so the next case starts clean. For example, "-download=42 -page=popad" gives
// "42.html?ad", and "-download=42" alone gives "?install". The page code stays 1100 in every case.
TEST_F(CefFormTest, OpensTheFirstPageTheCommandLineAsksFor) {
  struct Case {
    std::wstring command_line;
    std::string path;
  };
  const Case cases[] = {
      {L"", "/chengchuanguanjia/"},
      {L"-download=42 -page=popad", "/chengchuanguanjia/42.html?ad"},
      {L"-download=42", "/chengchuanguanjia/42.html?install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command_line));
    // Records from the previous case are dropped, so LoadedUrl reads only this window's load.
    records_.clear();
    ASSERT_NO_FATAL_FAILURE(Open(c.command_line));
    EXPECT_EQ(LoadedUrl(), Quoted(portal_->TlsUrl(c.path)));
    EXPECT_EQ(form_->CurrentPageCode(), 1100);
    kit::DestroyWindow(hwnd_);
    RunFor(200ms);
    StopServices();
  }
}

TEST_F(CefFormTest, TheConnectivityProbeWarnsOnceWhenTheProbeAddressDoesNotAnswer) {
  foundation::SetProductSettingOverride(foundation::ProductSetting::ProbeUrl, L"https://127.0.0.1:1/");
  ASSERT_NO_FATAL_FAILURE(Open());
  AimSettingsAtPortal();
  const std::vector<kit::test::DialogCall> boxes = kit::test::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"检测到网络环境较差，请耐心等待!");
  EXPECT_EQ(boxes[0].caption, L"澄川软件管家");
  EXPECT_EQ(boxes[0].flags, MB_ICONERROR);
  EXPECT_EQ(boxes[0].owner, hwnd_);
}

TEST_F(CefFormTest, TheProbeStaysQuietWhenTheAddressAnswers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(kit::test::MessageBoxCalls().empty());
  // Usage events arrive after the open returns, so the test waits for the first one before reading
  // it.
  EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_EQ(UsageEvents().front(), "2/5") << "the start is the first usage event";
}

}  // namespace
}  // namespace cef_form_test
