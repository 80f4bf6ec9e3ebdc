/*
 * Holds the render process's single state object and wires WebKit's signals to it.
 * StartRenderProcess runs first: it draws the token, reads the extra info, creates the application
 * and connects page-created and window-object-cleared. Each page gets a RenderBrowser; each
 * cleared window object releases the frame's old context, then builds and registers a new one and,
 * inside it, runs the registered extensions, installs the focus watcher and tells the handler.
 * Messages from the program go to the main frame, or to the document they name.
 */
#include "browser/render/render_process.h"

#include <jsc/jsc.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "browser/process_message_codec.h"
#include "browser/render/cef_extension.h"
#include "browser/render/cef_render_process_handler.h"
#include "browser/render/cef_v8_value.h"
#include "browser/render/render_browser.h"
#include "browser/render/v8_context_stack.h"

namespace cefrt {

namespace {

// One registered extension, parsed once at registration and run again in each new context as a
// function whose parameters are its native functions.
struct Extension {
  std::string name;
  std::string body;                        // the code without its native declarations
  std::vector<std::string> native_names;   // parameters of the wrapping function
  std::vector<std::string> published;      // top-level vars put on the global object
  CefRefPtr<CefV8Handler> handler;
};

struct RenderProcess {
  CefRefPtr<CefApp> app;
  CefRefPtr<CefRenderProcessHandler> handler;
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  std::vector<Extension> extensions;
  std::map<guint64, CefRefPtr<RenderBrowser>> browsers;
  uint64_t token = 0;
  bool started = false;
};

RenderProcess& Process() {
  static RenderProcess process;
  return process;
}

// Reports whether the focused element of a frame takes text: installed in every context, reachable only from the
// listener's closure.
constexpr const char* kFocusWatch = R"JS((function (report) {
  function editable(e) {
    if (!e || e === document.body || e === document.documentElement) return false;
    if (e.isContentEditable) return true;
    var tag = e.tagName;
    if (tag === 'TEXTAREA') return !e.readOnly && !e.disabled;
    if (tag !== 'INPUT') return false;
    var type = (e.type || 'text').toLowerCase();
    var texts = ['text', 'search', 'password', 'email', 'url', 'tel', 'number', 'date', 'datetime-local', 'month',
                 'time', 'week'];
    return texts.indexOf(type) >= 0 && !e.readOnly && !e.disabled;
  }
  function check() { report(editable(document.activeElement)); }
  document.addEventListener('focusin', check, true);
  document.addEventListener('focusout', function () { setTimeout(check, 0); }, true);
}))JS";

// The native `report` function handed to the focus watcher: it turns the watcher's boolean into an
// OnFocusedNodeChanged event whose DOM node carries only whether it is editable.
class FocusReport : public CefV8Handler {
 public:
  FocusReport(std::weak_ptr<RenderBrowser> browser, std::weak_ptr<RenderFrame> frame)
      : browser_(std::move(browser)), frame_(std::move(frame)) {}
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
               CefString&) override {
    // Both pointers are weak, so the script closure keeps neither the page nor the frame alive;
    // once either is gone, calls return false.
    auto browser = browser_.lock();
    auto frame = frame_.lock();
    CefRefPtr<CefRenderProcessHandler> handler = Process().handler;
    if (!browser || !frame || !handler) return false;
    const bool editable = !arguments.empty() && arguments[0] && arguments[0]->GetBoolValue();
    handler->OnFocusedNodeChanged(browser, frame, std::make_shared<CefDOMNode>(editable));
    return true;
  }

 private:
  std::weak_ptr<RenderBrowser> browser_;
  std::weak_ptr<RenderFrame> frame_;
};

// Calls `code` (a function expression) with `arguments` in the current context; the result or null.
CefRefPtr<CefV8Value> CallScript(const CefRefPtr<CefV8Context>& context, const std::string& code,
                                 const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Value> function;
  CefString exception;
  // Evaluating the text yields the function value itself; a throw during evaluation, or a value
  // that is not a function, is logged and gives null.
  if (!context->Eval(CefString(code), CefString(), 1, function, exception) || !function || !function->IsFunction()) {
    g_printerr("render: script failed: %s\n", exception.ToString().c_str());
    return nullptr;
  }
  return function->ExecuteFunction(nullptr, arguments);
}

// Each extension becomes `(function(a,b) {\n<body>\n;return [typeof x === 'undefined' ? undefined
// : x];\n})` for natives a, b and published var x, so its top-level vars stay local and only the
// listed ones are copied out.
void RunExtensions(const CefRefPtr<CefV8Context>& context) {
  for (const Extension& extension : Process().extensions) {
    std::string code = "(function(";
    for (size_t i = 0; i < extension.native_names.size(); ++i) code += (i ? "," : "") + extension.native_names[i];
    // The newline and semicolon before `return` close the body even when its last statement lacks
    // a semicolon or ends in a line comment.
    code += ") {\n" + extension.body + "\n;return [";
    for (size_t i = 0; i < extension.published.size(); ++i)
      code += std::string(i ? "," : "") + "typeof " + extension.published[i] + " === 'undefined' ? undefined : " +
              extension.published[i];
    code += "];\n})";
    CefV8ValueList natives;
    for (const std::string& name : extension.native_names)
      natives.push_back(CefV8Value::CreateFunction(CefString(name), extension.handler));
    CefRefPtr<CefV8Value> published = CallScript(context, code, natives);
    if (!published || !published->IsObject()) continue;
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    for (size_t i = 0; i < extension.published.size(); ++i)
      global->SetValue(CefString(extension.published[i]), published->GetValue(CefString(std::to_string(i))),
                       V8_PROPERTY_ATTRIBUTE_NONE);
  }
}

void WatchFocus(const CefRefPtr<CefV8Context>& context, const CefRefPtr<RenderBrowser>& browser,
                const CefRefPtr<RenderFrame>& frame) {
  auto report = CefV8Value::CreateFunction(CefString("report"), std::make_shared<FocusReport>(browser, frame));
  CallScript(context, kFocusWatch, {report});
}

// The handler is told while the context is still valid; only then is it invalidated and dropped
// from the registry, so a later lookup of that JavaScriptCore context makes a fresh wrapper.
void ReleaseContext(const CefRefPtr<RenderBrowser>& browser, const CefRefPtr<RenderFrame>& frame) {
  CefRefPtr<CefV8Context> old = frame->GetV8Context();
  if (!old) return;
  if (Process().handler) Process().handler->OnContextReleased(browser, frame, old);
  old->Invalidate();
  ForgetContext(old->jsc());
  frame->set_context(nullptr);
}

void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* webkit_frame, gpointer) {
  auto found = Process().browsers.find(webkit_web_page_get_id(page));
  if (found == Process().browsers.end()) return;
  CefRefPtr<RenderBrowser> browser = found->second;
  CefRefPtr<RenderFrame> frame = browser->FrameFor(webkit_frame);
  if (frame->IsMain()) {
    browser->set_main_frame_identifier(frame->GetIdentifier());
    // A new main document takes its sub-frames with it.
    for (auto it = browser->frames().begin(); it != browser->frames().end();) {
      if (it->second != frame) {
        ReleaseContext(browser, it->second);
        it = browser->frames().erase(it);
      } else {
        ++it;
      }
    }
  }
  ReleaseContext(browser, frame);
  JSCContext* jsc = webkit_frame_get_js_context(webkit_frame);
  auto context = std::make_shared<CefV8Context>(jsc, frame, browser);
  g_object_unref(jsc);
  // Registered before any script runs, so native functions called by the extensions or the watcher
  // map back to this same wrapper.
  RegisterContext(context);
  frame->set_context(context);
  // Entered so that values made by the extensions, the watcher and OnContextCreated belong to this
  // context; Exit balances it.
  context->Enter();
  RunExtensions(context);
  WatchFocus(context, browser, frame);
  if (Process().handler) Process().handler->OnContextCreated(browser, frame, context);
  context->Exit();
}

// Returns TRUE in every case, so messages for unknown pages or that fail to decode are dropped as
// handled.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  auto found = Process().browsers.find(webkit_web_page_get_id(page));
  std::optional<DecodedMessage> decoded =
      DecodeProcessMessage(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
  if (found == Process().browsers.end() || !decoded) return TRUE;
  CefRefPtr<RenderBrowser> browser = found->second;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (decoded->origin.NamesDocument()) {
    // Meant for one document: it is dropped when that document is gone, or was never in this process (an answer
    // to a process that crashed reaches the one that took its place).
    CefRefPtr<RenderFrame> showing;
    // A token from another process leaves `showing` null and the message is dropped; otherwise the
    // receiver is the frame whose valid context has that document.
    if (decoded->origin.process == Process().token) showing = browser->FrameShowing(decoded->origin.document);
    if (!showing) return TRUE;
    frame = showing;
  }
  if (Process().handler) Process().handler->OnProcessMessageReceived(browser, frame, PID_BROWSER, decoded->message);
  return TRUE;
}

void OnPageGone(gpointer identifier, GObject*) {
  auto found = Process().browsers.find(GPOINTER_TO_SIZE(identifier));
  if (found == Process().browsers.end()) return;
  CefRefPtr<RenderBrowser> browser = found->second;
  // Erased before the handler hears of it, so the map no longer holds the browser during
  // OnBrowserDestroyed; the local reference keeps it alive until the end.
  Process().browsers.erase(found);
  for (auto& entry : browser->frames()) ReleaseContext(browser, entry.second);
  browser->frames().clear();
  browser->PageGone();
  if (Process().handler) Process().handler->OnBrowserDestroyed(browser);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  const guint64 identifier = webkit_web_page_get_id(page);
  auto browser = std::make_shared<RenderBrowser>(page);
  Process().browsers[identifier] = browser;
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  // A weak reference rather than a signal, so the entry is dropped when WebKit finalizes the page
  // object.
  g_object_weak_ref(G_OBJECT(page), OnPageGone, GSIZE_TO_POINTER(identifier));
  if (Process().handler) Process().handler->OnBrowserCreated(browser, Process().extra_info);
}

void ReadExtraInfo(GVariant* user_data) {
  if (!user_data || !g_variant_is_of_type(user_data, G_VARIANT_TYPE("as"))) return;
  GVariantIter iter;
  const char* item = nullptr;
  size_t index = 0;
  g_variant_iter_init(&iter, user_data);
  while (g_variant_iter_next(&iter, "&s", &item)) Process().extra_info->SetString(index++, CefString(item));
}

}  // namespace

void StartRenderProcess(WebKitWebExtension* extension, GVariant* user_data) {
  RenderProcess& process = Process();
  if (process.started) return;
  process.started = true;
  std::random_device random;
  while (process.token == 0) process.token = (static_cast<uint64_t>(random()) << 32) | random();
  ReadExtraInfo(user_data);
  process.app = CefCreateRenderApp();
  process.handler = process.app ? process.app->GetRenderProcessHandler() : nullptr;
  // Runs before the page and script-world signals are connected, so extensions it registers are in
  // place for the first context.
  if (process.handler) process.handler->OnWebKitInitialized();
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
}

uint64_t ProcessToken() { return Process().token; }

}  // namespace cefrt

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  if (!handler) return false;
  static const std::regex native_declaration(R"(native\s+function\s+([A-Za-z_$][\w$]*)\s*\(\s*\)\s*;)");
  // Only a `var` at the very start of the code or right after a newline counts; indented, `let` or
  // `const` declarations are not published.
  static const std::regex top_level_var(R"((^|\n)var\s+([A-Za-z_$][\w$]*))");
  cefrt::Extension extension;
  extension.name = extension_name.ToString();
  const std::string code = javascript_code.ToString();
  for (std::sregex_iterator it(code.begin(), code.end(), native_declaration), end; it != end; ++it)
    extension.native_names.push_back((*it)[1].str());
  for (std::sregex_iterator it(code.begin(), code.end(), top_level_var), end; it != end; ++it)
    extension.published.push_back((*it)[2].str());
  // The declarations are stripped because those names arrive as the wrapper function's parameters
  // instead.
  extension.body = std::regex_replace(code, native_declaration, "");
  extension.handler = std::move(handler);
  cefrt::Process().extensions.push_back(std::move(extension));
  return true;
}

CefRefPtr<CefListValue> CefGetRenderExtraInfo() { return cefrt::Process().extra_info; }
