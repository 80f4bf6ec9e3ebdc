#include "kit/nbase/message_loop.h"

#include <glib.h>

#include "kit/nbase/loop_core.h"

namespace nbase {
namespace {
thread_local MessageLoop* t_loop = nullptr;

gboolean WakeOnly(gpointer) { return G_SOURCE_CONTINUE; }
}  // namespace

MessageLoop::MessageLoop(LoopContext context)
    : core_(std::make_shared<internal::LoopCore>(context == LoopContext::kProcessDefault)) {
  core_->BindToCurrentThread(core_);
  t_loop = this;
}

MessageLoop::~MessageLoop() {
  core_->RunEndHooks();  // a loop that never ran, or ended without Run
  core_->Stop();
  core_->UnbindFromCurrentThread();
  if (t_loop == this) t_loop = nullptr;
}

MessageLoop* MessageLoop::Current() { return t_loop; }

void MessageLoop::Run() {
  auto* context = static_cast<GMainContext*>(core_->context());
  while (!core_->IsQuitRequested()) g_main_context_iteration(context, TRUE);
  core_->RunEndHooks();
  core_->Stop();
}

void MessageLoop::Quit() { core_->RequestQuit(); }

bool MessageLoop::IsQuitRequested() const { return core_->IsQuitRequested(); }

bool MessageLoop::RunUntilIdle() {
  auto* context = static_cast<GMainContext*>(core_->context());
  bool ran = false;
  // An iteration in which the loop stood aside for other sources dispatches nothing, yet work is still ready.
  while (true) {
    if (g_main_context_iteration(context, FALSE)) {
      ran = true;
    } else if (!core_->HasReadyWork()) {
      return ran;
    }
  }
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto* context = static_cast<GMainContext*>(core_->context());
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A short ticker makes the blocking iteration come back to look at `done` and the deadline. It ranks below every
  // other source: a `done` slower than the tick would otherwise keep it always due, and GTK's redraws, which run
  // at idle priority, would never get their turn.
  GSource* ticker = g_timeout_source_new(5);
  g_source_set_priority(ticker, G_PRIORITY_LOW);
  g_source_set_callback(ticker, WakeOnly, nullptr, nullptr);
  g_source_attach(ticker, context);
  bool result = done();
  while (!result && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, TRUE);
    result = done();
  }
  g_source_destroy(ticker);
  g_source_unref(ticker);
  return result;
}

bool MessageLoop::PostTask(StdClosure task) { return core_->PostTask(std::move(task)); }

bool MessageLoop::PostDelayedTask(StdClosure task, std::chrono::milliseconds delay) {
  return core_->PostDelayedTask(std::move(task), Clock::Now() + delay);
}

}  // namespace nbase
