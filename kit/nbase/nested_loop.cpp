/*
 * Runs a nested loop on the current thread's GLib main context until Quit or the outer loop's quit
 * request; Quit sets the flag and wakes that context.
 */
#include "kit/nbase/nested_loop.h"

#include <glib.h>

#include "kit/nbase/loop_core.h"
#include "kit/nbase/message_loop.h"

namespace nbase {

void NestedLoop::Run() {
  MessageLoop* loop = MessageLoop::Current();
  if (loop == nullptr) return;
  internal::LoopCore& core = *loop->core();
  auto* context = static_cast<GMainContext*>(core.context());
  context_.store(context);
  while (!quit_.load() && !core.IsQuitRequested()) g_main_context_iteration(context, TRUE);
  context_.store(nullptr);
}

void NestedLoop::Quit() {
  quit_.store(true);
  if (void* context = context_.load()) g_main_context_wakeup(static_cast<GMainContext*>(context));
}

}  // namespace nbase
