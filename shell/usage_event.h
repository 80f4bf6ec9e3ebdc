#pragma once
// The main window's usage events whose detail is a fixed label (start, close, tab and button clicks).

#include "service/usage_events.h"

// Sent on a thread of its own; with `wait` the caller waits for it a short bounded time (the close event).
void ReportUsageEvent(service::ReportEventId id, bool wait = false);
