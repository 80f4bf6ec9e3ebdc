#pragma once
// Driving a real kit window the way a user meets it: a GTK toplevel on the test's X server (Xvfb, no window
// manager, so positions are exact), real pointer moves, presses, wheel turns and keys through the server (XTEST),
// and what the server shows read back from the screen. Linked into tests only (library kit_windows_real_testing;
// give the test LABELS gui: each such test runs on an X server of its own, whose pointer and keyboard it has).
//
//   class MyFormTest : public ::testing::Test {
//    protected:
//     kit::test::RealDisplay display_;  // first member: GTK, the loop, the GTK host factory; last to go
//     ... the form's own set-up (skin archive, settings) ...
//   };
//
//   TEST_F(MyFormTest, ...) {
//     ASSERT_TRUE(display_.ok());
//     auto* form = new MyForm();                          // the kit owns it once created
//     form->Create(nullptr, L"My", WS_POPUP, 0);
//     form->CenterWindow();                               // on the display's work area (1600x1000 under vz-ctest)
//     form->ShowWindow(true, true);
//     kit::test::RealDriver d(form);                      // waits until X shows the window where the kit put it,
//                                                         // as it paints itself (an empty frame fails the test)
//     d.Hover(L"btn_ok");                                 // the real pointer onto the control's centre
//     d.ExpectShowsItsPaint();                            // X shows what the window paints now (hover look included)
//     d.Press(L"btn_ok"); d.Release();                    // held down (pushed look), then let go where the pointer is
//     d.Click(L"edit_name");                              // press and release through X: focus, caret
//     d.Type(L"abc 澄川\n");                              // keys; 澄川 composed in the input method; \n = Return
//     d.Key('A', ui::kModifierControl);                   // Ctrl+A
//     d.Wheel(L"list", -3);                               // three notches towards the user
//     EXPECT_TRUE(d.WaitUntil([&] { return ...; }));      // the loop runs until it holds (bounded)
//     d.ExpectShows(KIT_TESTDATA, "my_form.png", KIT_TEST_OUTPUT);  // X's pixels against a reviewed reference
//     kit::Image shown = d.ShownControl(L"btn_ok");       // what X shows of one control
//   }
//
// Every operation returns once the server has routed the input and the window has handled it; what the window
// then paints reaches the screen a frame later, so checks of the screen wait for it (ExpectShows*, WaitUntil).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/nbase/message_loop.h"
#include "kit/render/bitmap.h"
#include "kit/render/image_compare.h"
#include "kit/windows/test_driver.h"
#include "kit/windows/window_host.h"

namespace kit::test {

inline constexpr std::chrono::milliseconds kRealWaitBound{10000};

// What a real window needs in a test process, for as long as it lives: GTK on the X display (started once per
// process, on the x11 backend, with the simple input method, no accessibility bus), the XTEST extension, the kit's
// Pango text measuring, a UI message loop on the process's default context (unless the thread has one already), and
// the GTK host factory, so windows created meanwhile are real toplevels and the kit's screen (work areas, pointer)
// is the display's. Afterwards windows are headless again and the stand-in screen is back.
class RealDisplay {
 public:
  RealDisplay();
  ~RealDisplay();
  RealDisplay(const RealDisplay&) = delete;
  RealDisplay& operator=(const RealDisplay&) = delete;

  // False (and the test has failed) when there is no X display or it lacks XTEST.
  bool ok() const { return ok_; }
  nbase::MessageLoop& loop() const { return *nbase::MessageLoop::Current(); }
  // Starts GTK as RealDisplay does; for suites that start it before any test. False without a display.
  static bool StartGtk();

 private:
  bool ok_ = false;
  std::unique_ptr<nbase::MessageLoop> own_loop_;
};

// The window's content as the X server shows it, read from the screen (root window) at a rect in screen pixels.
// Pixels are opaque (alpha 255).
Image ScreenImage(const ui::UiRect& screen_rect);

// What X knows of a kit window's toplevel (read on the UI thread, while a RealDisplay lives).
struct XWindowFacts {
  unsigned long id = 0;     // 0: the window has no X window
  ui::UiRect rect;          // outer rect on the screen
  bool viewable = false;    // mapped, and so are its ancestors
  std::string title;        // _NET_WM_NAME, UTF-8
  int icon_width = 0;       // the largest picture of _NET_WM_ICON; 0 without one
  bool has_keyboard = false;  // the X input focus is on it or inside it
};
XWindowFacts XFactsOf(ui::WindowImplBase* window);
// Whether X shows the X window `id` now (it exists and is viewable), asked over a connection of the caller's own:
// callable from any thread, also while the UI thread is busy elsewhere.
bool XShowsWindow(unsigned long id);

class RealDriver : public Driver {
 public:
  // Waits (bounded) until the window is mapped, at the kit's place, and painted, and checks that X shows what the
  // window paints (ExpectShowsItsPaint): a window the kit calls shown can still be an empty frame on the screen.
  // Fails the test otherwise.
  explicit RealDriver(ui::WindowImplBase* window, nbase::ScopedTestClock* clock = nullptr);

  // Lets the server and GTK deliver what is on its way, then settles the kit as Driver::Settle does.
  void Settle() override;

  // Runs the loop until `done` holds; false when `bound` passed first.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kRealWaitBound);

  // What X shows of a client rect of the window (default: the content, without the shadow band), or of a control.
  Image Shown(const ui::UiRect& client_rect);
  Image Shown();
  Image ShownControl(const std::wstring& name);
  // Waits until X shows `expected` at a client rect (within the tolerance); false when the bound passed first, with
  // the last picture seen in *seen when asked.
  bool WaitUntilShown(const ui::UiRect& client_rect, const Image& expected, const CompareTolerance& tolerance = {},
                      Image* seen = nullptr, std::chrono::milliseconds bound = kRealWaitBound);
  // Waits until X shows the window at the kit's outer rect and its content as the window paints it (offscreen,
  // painted again at each look, so a turning ring or a blinking caret is caught up with), and fails the test with
  // the pictures written when it does not: a control whose look changed without a repaint shows stale on the
  // screen. Where a native child (the browser view) shows, its own drawing is not compared.
  void ExpectShowsItsPaint(const std::string& output_folder = {});
  // Waits until X shows the window's content (or a client rect of it) as the reviewed reference image
  // `reference_folder/name` shows it; on a mismatch fails the test and writes the actual picture and a diff to
  // `output_folder` (VZ_UPDATE_REFERENCE_IMAGES=1 writes the reference instead).
  void ExpectShows(const std::string& reference_folder, const std::string& name, const std::string& output_folder);
  void ExpectShows(const ui::UiRect& client_rect, const std::string& reference_folder, const std::string& name,
                   const std::string& output_folder);

  // The pointer moved to a screen point (whatever lies there gets it).
  void MovePointerTo(ui::CPoint screen_point);

 protected:
  void DeliverClick(ui::CPoint at) override;
  void DeliverDoubleClick(ui::CPoint at) override;
  void DeliverRightClick(ui::CPoint at) override;
  void DeliverMove(ui::CPoint at) override;
  void DeliverPress(ui::CPoint at) override;
  void DeliverRelease() override;
  void DeliverLeave() override;
  void DeliverFocus(ui::Control& target) override;
  void DeliverWheel(ui::CPoint at, int notches) override;
  void DeliverText(const std::wstring& text) override;
  void DeliverKey(UINT virtual_key, std::uint32_t modifiers) override;

 private:
  // Waits until the server has handled what was sent and the window has had the events it made.
  void Flush();
  // Pointer to a client point of the window; waits until the window saw it when the point is on the window.
  void PointerTo(ui::CPoint client_point);
  void Button(int button, bool down);
  // The X keyboard focus on the window, as a window manager gives it to the window a user clicks.
  void TakeKeyboard();
  void PressKeysym(unsigned long keysym, std::uint32_t modifiers);
  void ComposeInInputMethod(char32_t c);
};

}  // namespace kit::test
