#pragma once
// What the hot-word and search windows need in a test: one devportal over TLS for the test binary (the hot-word
// file, the catalogue's search, the icons, slow or held answers), one program folder for the whole binary (the
// icon cache and the settings file are the process's), and a stand-in main window on this thread that records the
// messages the pop-ups and workers send it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devportal/portal_server.h"
#include "kit/win_defs.h"
#include "testing/fake_program.h"

namespace windows_test {

// One message the stand-in main window received; a text carried by pointer (WM_ZEDAROV_SET_SEARCH_TEXT, a
// search reply) is copied, and wParam then reads 0.
struct Heard {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::wstring text;
  friend bool operator==(const Heard&, const Heard&) = default;
};
void PrintTo(const Heard& heard, std::ostream* os);

class MainWindowStandIn {
 public:
  // Created on the calling thread, which runs a kit message loop.
  MainWindowStandIn();
  ~MainWindowStandIn();
  MainWindowStandIn(const MainWindowStandIn&) = delete;
  MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The WM_ZEDAROV_ messages heard so far, oldest first (icon-ready messages left out).
  std::vector<Heard> Messages() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<windows_test::Heard> heard_;
  HWND hwnd_ = nullptr;
};

// The portal, the program folder and the settings pointing at the portal, for the whole test binary.
class SearchPortalEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static devportal::PortalServer& Portal() { return *portal_; }
  static const vztest::FakeProgramFolder& Program() { return *program_; }
  // The settings back to the portal (after a test changed them).
  static void PointSettingsAtPortal();
  // Every planned answer, pace and recorded call of the portal forgotten.
  static void ForgetPortalState();

 private:
  static inline std::unique_ptr<vztest::FakeProgramFolder> program_;
  static inline std::unique_ptr<devportal::PortalServer> portal_;
};

}  // namespace windows_test
