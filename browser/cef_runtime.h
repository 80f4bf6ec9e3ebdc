#pragma once
// Start-up and shut-down of the browser runtime in the program's process, and browser creation. The runtime runs on
// the UI thread's GLib context (the default one); every call here is made on that thread. Render processes are
// WebKit's own web processes, into each of which WebKit loads the runtime's render-side library from
// `web_extension_dir`; the program's executable is never started as a render process.

#include <string>
#include <vector>

#include "browser/cef_browser.h"
#include "browser/cef_client.h"

struct CefSettings {
  std::string web_extension_dir;        // folder holding the render-side library
  std::string cache_path;               // empty: nothing kept on disk
  std::string extra_ca_file;            // PEM file of CAs trusted besides the system store; empty: none
  std::vector<std::string> render_extra_info;  // handed to every render process (CefGetRenderExtraInfo)
};

// False when already initialised or when the settings name no extension folder.
bool CefInitialize(const CefSettings& settings);
bool CefIsInitialized();
// Closes browsers still open; a later CefInitialize starts afresh.
void CefShutdown();

struct CefBrowserSettings {
  // Run in every frame of every page the browser shows, sub-frames included, once the frame's document has been
  // read (before its pictures have arrived); empty: none.
  std::string frame_script;
  // What the browser shows when a load fails, in place of WebKit's own page; empty: it keeps what it showed.
  std::string error_page_html;
};

class CefBrowserHost {
 public:
  // A browser showing `url` (nothing loaded when empty); null when the runtime is not initialised.
  static CefRefPtr<CefBrowser> CreateBrowserSync(CefRefPtr<CefClient> client, const CefString& url,
                                                 const CefBrowserSettings& settings = {});
};
