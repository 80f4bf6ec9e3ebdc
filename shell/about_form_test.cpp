// The About window over the headless host, driven as a user drives it.

#include "shell/about_form.h"

#include <gtest/gtest.h>

#include "kit/ui/global_manager.h"
#include "kit/ui/label.h"
#include "platform/text/text.h"
#include "kit/windows/test_driver.h"
#include "shell/about_form_test_fixture.h"

namespace {

using AboutFormTest = AboutFormFixture;

// Settle lets the first turns of the loop run, so whatever the form fills into its labels is in
// place; the version text is the one the fixture wrote into the settings file.
TEST_F(AboutFormTest, LabelsShowTheProductAndTheVersionOfTheClientSettings) {
  AboutForm* form = Open();
  kit::test::Driver d(form);
  d.Settle();
  EXPECT_EQ(d.Find<ui::Label>(L"soft_name")->GetText(), L"澄川软件管家");
  EXPECT_EQ(d.Find<ui::Label>(L"version")->GetText(), std::wstring(L"version：") + kTestVersionShow);
}

TEST_F(AboutFormTest, EachLinkOpensItsPortalPageAndKeepsTheWindowOpen) {
  const std::wstring portal = std::wstring(L"https://") + kTestPortalHost + L"/";
  // Each button with the address it must open, all built on the portal host the fixture sets as an
  // override.
  const struct {
    const wchar_t* button;
    std::wstring url;
  } cases[] = {
      {L"btn_website", portal},
      {L"btn_user", portal + L"chengchuanguanjia/userlicense.html"},
      {L"btn_privacy", portal + L"chengchuanguanjia/privacypolicy.html"},
  };
  AboutForm* form = Open();
  const HWND hwnd = form->GetHWND();
  kit::test::Driver d(form);
  d.Settle();
  for (const auto& c : cases) {
    // Names the button in any failure reported inside this iteration.
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.button)));
    d.Click(c.button);
    d.Settle();
    // TakeRecordedShellCalls also empties the record, so each iteration sees only what its own
    // click started: exactly one "open" with no parameters.
    EXPECT_EQ(platform::TakeRecordedShellCalls(), (std::vector<platform::ShellCall>{{L"open", c.url, L""}}));
    // The same object is still registered under the handle, so a link never closes or recreates
    // the window.
    EXPECT_EQ(ui::WindowImplBase::FromHandle(hwnd), form);
  }
}

TEST_F(AboutFormTest, CloseButtonClosesTheWindowWithoutOpeningAnything) {
  AboutForm* form = Open();
  // Kept before the close: after it the form may be deleted and only the handle can be looked up.
  const HWND hwnd = form->GetHWND();
  kit::test::Driver d(form);
  d.Settle();
  d.Click(L"closebtn");
  // The driver may not touch the window once it is gone: only the loop runs on.
  loop_->RunUntilIdle();
  EXPECT_EQ(ui::WindowImplBase::FromHandle(hwnd), nullptr);
  // The close button must record no shell call at all.
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());
}

// The form fills its labels itself: a skin whose labels are blank still shows both texts, and one that lacks
// them still gives a window that opens, links and closes.
TEST_F(AboutFormTest, FillsItsLabelsWhateverTheSkinSays) {
  // The program's own skin file as text, or an empty string when the harness cannot read it.
  const std::string skin = harness_->ReadThemeFile("cef/about.xml").value_or("");
  const auto replaced = [&](std::vector<std::pair<std::string, std::string>> edits) {
    std::string edited = skin;
    for (const auto& [part, by] : edits) {
      // Replaces every occurrence; the search resumes past the inserted text, so a replacement
      // that contains the searched part is not matched again.
      for (auto at = edited.find(part); at != std::string::npos; at = edited.find(part, at + by.size())) {
        edited.replace(at, part.size(), by);
      }
    }
    return edited;
  };
  // One case per edited skin: has_labels says whether the two labels still exist under their
  // names.
  const struct {
    const char* what;
    std::string xml;
    bool has_labels;
  } cases[] = {
      {"blank labels", replaced({{"text=\"澄川软件管家\"", ""}}), true},
      {"no labels", replaced({{"name=\"soft_name\"", "name=\"name\""}, {"name=\"version\"", "name=\"number\""}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The skin cache is cleared so each case parses its own edited XML instead of reusing the
    // previous case's parse.
    ui::GlobalManager::ClearSkinCache();
    // Only about.xml is served from the edited text; every other path falls through to the
    // harness's theme files, converted to UTF-8.
    ui::GlobalManager::SetSkinReader([&](const std::wstring& path) -> std::optional<std::string> {
      if (path == L"cef/about.xml") return c.xml;
      return harness_->ReadThemeFile(platform::text::WideToUtf8(path));
    });
    AboutForm* form = Open();
    const HWND hwnd = form->GetHWND();
    kit::test::Driver d(form);
    d.Settle();
    if (c.has_labels) {
      EXPECT_EQ(d.Find<ui::Label>(L"soft_name")->GetText(), L"澄川软件管家");
    } else {
      // With both labels renamed neither name is found, and the rest of the test checks the window
      // still links and closes.
      EXPECT_EQ(form->FindControl(L"soft_name"), nullptr);
      EXPECT_EQ(form->FindControl(L"version"), nullptr);
    }
    d.Click(L"btn_website");
    // Only the number of calls is checked here; the address itself is covered by the link test.
    EXPECT_EQ(platform::TakeRecordedShellCalls().size(), 1u);
    d.Click(L"closebtn");
    loop_->RunUntilIdle();
    EXPECT_EQ(ui::WindowImplBase::FromHandle(hwnd), nullptr);
  }
}

}  // namespace
