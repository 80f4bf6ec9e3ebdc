/*
 * Sets up and tears down what the download dialogs need in a test: a fake program folder, the
 * default skin at the chosen DPI with images from the embedded archive, a message loop, recorded
 * shell calls, and scripted answers for message boxes and pickers. TearDown undoes SetUp in
 * reverse order. TakeMessages collects the message boxes shown since the responder was last set.
 */
#include "downloads/testing/download_forms_fixture.h"

#include <chrono>

#include "kit/comp/dialog_responders.h"
#include "kit/ui/control.h"
#include "platform/process/shell_execute.h"

namespace downloads_test {

void DownloadFormsFixture::SetUp() {
  program_ = std::make_unique<vztest::FakeProgramFolder>();
  harness_ = std::make_unique<kit::DefaultSkinHarness>(dpiPercent_);
  ASSERT_TRUE(harness_->IsLoaded());
  ASSERT_TRUE(archive_.OpenFromMemory(EmbeddedSkinArchive()));
  source_ = std::make_unique<kit::ArchiveImageSource>(archive_);
  images_ = std::make_unique<kit::ImageCache>(*source_, kit::DefaultSkinHarness::kThemeRoot);
  // Set for every window; TearDown clears it before the cache is freed.
  ui::WindowImplBase::SetImageCache(images_.get());
  // A test on a real display has the display's loop already.
  if (!nbase::MessageLoop::Current()) {
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
  }
  platform::SetShellRecordingForTesting(true);
  // Discards any shell calls recorded before this test.
  platform::TakeRecordedShellCalls();
  kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDOK; });
  kit::test::SetPickerResponder(
      [this](kit::test::PickerKind kind, const std::wstring&, const std::wstring&) -> std::optional<std::wstring> {
        // The picked paths are read at each call, so a test may set them after SetUp.
        return kind == kit::test::PickerKind::kFolder ? pickedFolder_ : pickedTorrent_;
      });
}

void DownloadFormsFixture::TearDown() {
  // Windows still open close with their loop.
  loop_.reset();
  kit::test::SetMessageBoxResponder(nullptr);
  kit::test::SetPickerResponder(nullptr);
  platform::SetShellRecordingForTesting(false);
  ui::WindowImplBase::SetImageCache(nullptr);
  images_.reset();
  source_.reset();
  harness_.reset();
  program_.reset();
}

bool DownloadFormsFixture::RunUntil(const std::function<bool()>& done, int seconds) {
  // Runs whichever loop is current, the fixture's own or the display's.
  return nbase::MessageLoop::Current()->RunUntil(done, std::chrono::seconds(seconds));
}

std::vector<std::wstring> DownloadFormsFixture::TakeMessages() {
  std::vector<std::wstring> texts;
  for (const kit::test::DialogCall& call : kit::test::MessageBoxCalls()) texts.push_back(call.text);
  // Setting the responder again forgets the calls.
  kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDOK; });
  return texts;
}

}  // namespace downloads_test
