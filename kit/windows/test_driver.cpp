/*
 * Implements the headless driver. Operations on a named control go through Target, which lays the
 * window out and fails the test when the control is missing, hidden or empty; then the control's
 * centre goes to a virtual Deliver* method that calls the window's Inject* input entries.
 * Operations without a control first check WindowIsAlive, which compares the window found for the
 * saved handle with window_, so a closed form is never touched. The constructor chains an observer
 * that appends each dispatched event to a shared log, which EventLog filters. Settle and Advance
 * run the thread's message loop.
 */
#include "kit/windows/test_driver.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "kit/nbase/message_loop.h"
#include "kit/render/image_compare.h"

namespace kit::test {
namespace {

// Integer halves round toward zero: left 8 and right 68 give x 38.
ui::CPoint CentreOf(const ui::UiRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

const char* EventTypeName(ui::EventType type) {
  // Each name sits at the numeric value of its event type; a value past the list's end prints
  // "unknown".
  static const char* const kNames[] = {
      "none",       "mouse-enter", "mouse-leave", "mouse-move",     "button-down", "button-up",   "double-click",
      "right-down", "right-up",    "wheel",       "key-down",       "key-up",      "char",        "set-focus",
      "kill-focus", "click",       "select",      "unselect",       "text-change", "return",      "value-change"};
  auto index = static_cast<std::size_t>(type);
  return index < std::size(kNames) ? kNames[index] : "unknown";
}

}  // namespace

// gtest finds this overload by argument-dependent lookup, so failure messages show sender, type
// name, wParam and lParam.
void PrintTo(const RecordedEvent& event, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(event.sender) << ", " << EventTypeName(event.type) << ", " << event.wParam
      << ", " << event.lParam << "}";
}

// The observer holds only a weak_ptr to this driver's log. Once the driver is destroyed, lock
// fails and it stops appending, while the observers it wraps still run.
Driver::Driver(ui::WindowImplBase* window, nbase::ScopedTestClock* clock)
    : window_(window), handle_(window->GetHWND()), clock_(clock) {
  // Drivers of one window may overlap: each records while it lives, whichever of them goes first.
  window_->SetEventObserver([log = std::weak_ptr(log_), earlier = window_->GetEventObserver()](
                                const ui::EventArgs& event) {
    // Earlier observers see each event first, so drivers made earlier record it before newer ones.
    if (earlier) earlier(event);
    if (auto recording = log.lock()) {
      // An event with no sender is recorded with an empty name.
      recording->push_back({event.pSender ? event.pSender->GetName() : std::wstring(), event.Type, event.wParam,
                            event.lParam});
    }
  });
}


void Driver::Settle() {
  // RunUntilIdle runs only when this thread has a loop. A task it runs may close the window, so
  // layout is skipped unless the window is still alive.
  if (nbase::MessageLoop* loop = nbase::MessageLoop::Current()) loop->RunUntilIdle();
  if (WindowIsAlive()) window_->ArrangeNow();
}

void Driver::Advance(int ms) {
  // Without a clock the test fails and nothing runs, not even Settle.
  if (!clock_) {
    ADD_FAILURE() << "Advance needs the driver to be given the test clock";
    return;
  }
  nbase::MessageLoop* loop = nbase::MessageLoop::Current();
  // Whole steps keep the order of events that fall due inside the span, and a re-armed timer ticks again within it.
  for (int step = 0; step < ms; ++step) {
    clock_->Advance(std::chrono::milliseconds(1));
    if (loop) loop->RunUntilIdle();
  }
  Settle();
}

std::vector<RecordedEvent> Driver::EventLog(std::initializer_list<ui::EventType> only) const {
  std::vector<RecordedEvent> kept;
  for (const RecordedEvent& event : *log_) {
    // An empty filter keeps every event; dispatch order is kept either way.
    if (only.size() == 0 || std::find(only.begin(), only.end(), event.type) != only.end()) kept.push_back(event);
  }
  return kept;
}

ui::Control* Driver::Target(const std::wstring& name) {
  // Layout runs first so GetPos reflects the current arrangement rather than a stale one.
  window_->ArrangeIfNeeded();
  ui::Control* control = window_->FindControl(name);
  if (!control || !control->IsEffectivelyVisible() || control->GetPos().IsEmpty()) {
    ADD_FAILURE() << "no visible control named " << ::testing::PrintToString(name);
    return nullptr;
  }
  return control;
}

void Driver::Click(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverClick(CentreOf(target->GetPos()));
}

void Driver::DoubleClick(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverDoubleClick(CentreOf(target->GetPos()));
}

void Driver::RightClick(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverRightClick(CentreOf(target->GetPos()));
}

void Driver::Hover(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverMove(CentreOf(target->GetPos()));
}

void Driver::Leave() {
  // No control is named here, so only the window's survival is checked.
  if (WindowIsAlive()) DeliverLeave();
}

void Driver::Press(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverPress(CentreOf(target->GetPos()));
}

void Driver::Release() {
  if (WindowIsAlive()) DeliverRelease();
}

void Driver::Focus(const std::wstring& name) {
  if (ui::Control* target = Target(name)) DeliverFocus(*target);
}

void Driver::Wheel(const std::wstring& name, int notches) {
  if (ui::Control* target = Target(name)) DeliverWheel(CentreOf(target->GetPos()), notches);
}

void Driver::Type(const std::wstring& text) {
  if (WindowIsAlive()) DeliverText(text);
}

void Driver::Key(UINT virtual_key, std::uint32_t modifiers) {
  if (WindowIsAlive()) DeliverKey(virtual_key, modifiers);
}

void Driver::ImeCommit(const std::wstring& text) {
  if (WindowIsAlive()) window_->DeliverImeCommit(text);
}

void Driver::ImePreedit(const std::wstring& text) {
  if (WindowIsAlive()) window_->DeliverImePreedit(text);
}

void Driver::DeliverClick(ui::CPoint at) {
  // Any injected step may close the window, for example through a click handler, so each later
  // step runs only while the weak flag is unexpired. The move comes first so the control is hot
  // before the button goes down.
  auto alive = window_->GetWeakFlag();
  window_->InjectMouseMove(at);
  if (!alive.expired()) window_->InjectLeftButtonDown(at);
  if (!alive.expired()) window_->InjectLeftButtonUp(at);
}

void Driver::DeliverDoubleClick(ui::CPoint at) {
  auto alive = window_->GetWeakFlag();
  // The sequence is down, up, double-click, up: the double-click message stands in for the second
  // press.
  DeliverClick(at);
  if (!alive.expired()) window_->InjectLeftDoubleClick(at);
  if (!alive.expired()) window_->InjectLeftButtonUp(at);
}

void Driver::DeliverRightClick(ui::CPoint at) {
  auto alive = window_->GetWeakFlag();
  window_->InjectMouseMove(at);
  if (!alive.expired()) window_->InjectRightButtonDown(at);
  if (!alive.expired()) window_->InjectRightButtonUp(at);
}

void Driver::DeliverMove(ui::CPoint at) { window_->InjectMouseMove(at); }

void Driver::DeliverLeave() { window_->InjectMouseLeave(); }

void Driver::DeliverPress(ui::CPoint at) {
  auto alive = window_->GetWeakFlag();
  window_->InjectMouseMove(at);
  if (!alive.expired()) window_->InjectLeftButtonDown(at);
}

// The button is let go at the last pointer position, wherever the pointer went after Press.
void Driver::DeliverRelease() { window_->InjectLeftButtonUp(window_->GetLastMousePos()); }

void Driver::DeliverFocus(ui::Control& target) { target.SetFocus(); }

// One notch is 120 wheel units, the standard wheel delta.
void Driver::DeliverWheel(ui::CPoint at, int notches) { window_->InjectMouseWheel(at, notches * 120); }

void Driver::DeliverText(const std::wstring& text) {
  auto alive = window_->GetWeakFlag();
  for (std::size_t i = 0; i < text.size() && !alive.expired(); ++i) {
    // "\r\n" counts as a single Return: the "\r" is skipped and the "\n" sends VK_RETURN. "a\r\nb"
    // gives 'a', Return, 'b'; a lone "\r" is also Return.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (text[i] == L'\n' || text[i] == L'\r') window_->InjectKeyDown(VK_RETURN);
    else window_->InjectChar(text[i]);
  }
}

void Driver::DeliverKey(UINT virtual_key, std::uint32_t modifiers) {
  // The modifiers are held only while `held` is in scope, around the key-down; no key-up is sent.
  ui::ScopedModifierKeys held(modifiers);
  window_->InjectKeyDown(virtual_key);
}

ui::UiRect Driver::RelativeRect(const ui::Control* origin, const std::wstring& name) {
  ui::Control* control = window_->FindControl(name);
  // An empty rect means either control is missing.
  if (!origin || !control) return {};
  ui::UiRect o = origin->GetPos();
  ui::UiRect r = control->GetPos();
  // Origin at (8,8) and control at (16,40,76,64) give (8,32,68,56).
  return {r.left - o.left, r.top - o.top, r.right - o.left, r.bottom - o.top};
}

void ExpectMatchesGolden(const Image& actual, const std::string& reference_folder, const std::string& name,
                         const std::string& output_folder) {
  std::string message;
  // The message MatchesReferenceImage fills in is appended to the failure.
  EXPECT_TRUE(MatchesReferenceImage(actual, reference_folder + "/" + name, output_folder, &message)) << message;
}

}  // namespace kit::test
