/*
 * Looks up the fixed-label usage event for an id and passes it to the client service; an id with
 * no event sends nothing.
 */
#include "shell/usage_event.h"

#include "service/client_service.h"

void ReportUsageEvent(service::ReportEventId id, bool wait) {
  std::optional<service::UsageEvent> event = service::LabelEvent(id);
  if (!event) return;
  service::CClientService::Instance().ReportLog(event->etid, event->eid, std::move(event->detail), wait);
}
