#pragma once
// kit::test::Driver: drives one kit window the way a user would and reads it back. This driver hands its input to
// the window's own input entries, the ones a host uses, so it needs no display; kit::test::RealDriver
// (real_driver.h) has the same operations and sends them through the X server to a real GTK window. Linked into
// tests only.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/nbase/clock.h"
#include "kit/render/bitmap.h"
#include "kit/ui/control.h"
#include "kit/ui/modifier_keys.h"
#include "kit/windows/window_impl_base.h"

namespace kit::test {

// One control event as the window dispatched it (before its handlers ran).
struct RecordedEvent {
  std::wstring sender;  // the sending control's name
  ui::EventType type = ui::kEventNone;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};
void PrintTo(const RecordedEvent& event, std::ostream* os);
// For matchers: EXPECT_THAT(d.EventLog(), ElementsAre(Ev(L"ok", ui::kEventClick))).
inline RecordedEvent Ev(std::wstring sender, ui::EventType type, WPARAM wParam = 0, LPARAM lParam = 0) {
  return {std::move(sender), type, wParam, lParam};
}

class Driver {
 public:
  // With a test clock, Advance moves time; the clock must exist before the window arms any timer.
  explicit Driver(ui::WindowImplBase* window, nbase::ScopedTestClock* clock = nullptr);
  virtual ~Driver() = default;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Runs posted tasks and messages until nothing is ready, then lays the window out.
  virtual void Settle();
  // Moves the test clock by `ms` one millisecond at a time, running what falls due at each step in time order
  // (window timers tick as often as they would in that time, delayed tasks run), then settles.
  void Advance(int ms);

  // The window's control events since the driver was made (or the log cleared), in dispatch order; only the given
  // types when any are given. One driver at a time records a window: a newer one takes the log over.
  std::vector<RecordedEvent> EventLog(std::initializer_list<ui::EventType> only = {}) const;
  void ClearEventLog() { log_->clear(); }
  // Each acts at the centre of the named control and fails the test (doing nothing) when `name` names no visible
  // control of the window.
  void Click(const std::wstring& name);
  void DoubleClick(const std::wstring& name);
  void RightClick(const std::wstring& name);
  void Hover(const std::wstring& name);
  // The pointer leaves the window.
  void Leave();
  // The left button pressed on the named control and held (the pushed look, a drag's start) until Release, which
  // lets it go wherever the pointer is then.
  void Press(const std::wstring& name);
  void Release();
  // Gives the control the keyboard focus (a real driver clicks it, as a user would).
  void Focus(const std::wstring& name);
  // Positive notches turn the wheel away from the user (the content moves down, showing what is above).
  void Wheel(const std::wstring& name, int notches);
  // Text typed into the focused control ('\n' is Return). Here each character arrives as a WM_CHAR; a real
  // driver presses keys, and what the keyboard has no key for it composes through the input method.
  void Type(const std::wstring& text);
  // A key (VK_RETURN, VK_ESCAPE, 'A' with kModifierControl…) with the modifiers held.
  void Key(UINT virtual_key, std::uint32_t modifiers = ui::kModifierNone);
  // Input-method text handed over as the GTK host hands it over (no keys involved, in every driver).
  void ImeCommit(const std::wstring& text);
  void ImePreedit(const std::wstring& text);

  template <typename T>
  T* Find(const std::wstring& name) {
    auto* control = dynamic_cast<T*>(window_->FindControl(name));
    EXPECT_NE(control, nullptr) << "no control of that type named " << ::testing::PrintToString(name);
    return control;
  }
  // The named control's rect relative to `origin`'s top-left; empty when it is missing.
  ui::UiRect RelativeRect(const ui::Control* origin, const std::wstring& name);

 protected:
  // How each operation reaches the window, at client points. These hand it to the window's input entries.
  virtual void DeliverClick(ui::CPoint at);
  virtual void DeliverDoubleClick(ui::CPoint at);
  virtual void DeliverRightClick(ui::CPoint at);
  virtual void DeliverMove(ui::CPoint at);
  virtual void DeliverPress(ui::CPoint at);
  virtual void DeliverRelease();
  virtual void DeliverLeave();
  virtual void DeliverFocus(ui::Control& target);
  virtual void DeliverWheel(ui::CPoint at, int notches);
  virtual void DeliverText(const std::wstring& text);
  virtual void DeliverKey(UINT virtual_key, std::uint32_t modifiers);

  ui::WindowImplBase* window() const { return window_; }
  bool WindowIsAlive() const { return ui::WindowImplBase::FromHandle(handle_) == window_; }
  // The named visible control, laid out; fails the test and gives null when there is none.
  ui::Control* Target(const std::wstring& name);

 private:

  ui::WindowImplBase* window_;
  HWND handle_;  // kept: once the window has closed, window_ may point to a deleted form
  nbase::ScopedTestClock* clock_;
  std::shared_ptr<std::vector<RecordedEvent>> log_ = std::make_shared<std::vector<RecordedEvent>>();
};

// Compares with a reviewed reference PNG (path relative to `reference_folder`); on a mismatch the actual picture
// and a diff are written to `output_folder` and the test fails.
void ExpectMatchesGolden(const Image& actual, const std::string& reference_folder, const std::string& name,
                         const std::string& output_folder);

}  // namespace kit::test
