#include "kit/comp/gtk_dialog_runner.h"

#include "kit/nbase/nested_loop.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/screen.h"
#include "kit/windows/window_impl_base.h"

namespace kit::detail {
namespace {

struct PendingAnswer {
  nbase::NestedLoop loop;
  int response = GTK_RESPONSE_NONE;
  bool answered = false;
};

void OnResponse(GtkDialog*, int response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  if (pending->answered) return;
  pending->answered = true;
  pending->response = response;
  pending->loop.Quit();
}

// A dialog destroyed unanswered (closed through the window manager, its owner gone) was dismissed.
void OnDestroy(GtkWidget*, gpointer data) { OnResponse(nullptr, GTK_RESPONSE_DELETE_EVENT, data); }

GtkWindow* ToplevelOf(HWND owner) {
  ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(owner);
  if (!window) return nullptr;
  auto* host = dynamic_cast<GtkHost*>(window->GetHost());
  return host ? GTK_WINDOW(host->toplevel()) : nullptr;
}

// Placed before it shows, centred over the kit's place of its owner (also while the owner is not shown yet, when
// neither GTK nor a window manager would know where that is), else over the screen.
void CentreOverOwner(GtkWidget* dialog, HWND owner) {
  if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(dialog))) gtk_widget_show_all(content);
  GtkRequisition size{};
  gtk_widget_get_preferred_size(dialog, nullptr, &size);
  const ui::WindowImplBase* window = ui::WindowImplBase::FromHandle(owner);
  const ui::UiRect over = window ? window->GetWindowRect(false) : ui::GetMonitorWorkArea(ui::GetCursorPos());
  gtk_window_move(GTK_WINDOW(dialog), over.left + (over.Width() - size.width) / 2,
                  over.top + (over.Height() - size.height) / 2);
}

}  // namespace

bool HasDisplay() { return gdk_display_get_default() != nullptr; }

int RunDialog(GtkWidget* dialog, HWND owner, void (*on_response)(GtkWidget*, int, void*), void* data) {
  if (GtkWindow* parent = ToplevelOf(owner)) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Our own reference keeps the object valid even when closing the window destroys it before we are done.
  g_object_ref(dialog);
  PendingAnswer pending;
  gulong on_response_id = g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &pending);
  gulong on_destroy_id = g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroy), &pending);
  CentreOverOwner(dialog, owner);
  gtk_widget_show_all(dialog);
  pending.loop.Run();
  // A thread without a kit loop (or whose outer loop was quit) still gets its answer from GTK's own modal run.
  if (!pending.answered) pending.response = gtk_dialog_run(GTK_DIALOG(dialog));
  for (gulong id : {on_response_id, on_destroy_id}) {
    if (g_signal_handler_is_connected(dialog, id)) g_signal_handler_disconnect(dialog, id);
  }
  if (on_response) on_response(dialog, pending.response, data);
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return pending.response;
}

}  // namespace kit::detail
