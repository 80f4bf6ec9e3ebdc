#pragma once
// A browser: one page view with its frames. In the program's process it is a web view the host places on screen
// (NativeWidget, an opaque toolkit widget) and navigates; in a render process it is the page seen from inside.

#include <cstdint>

#include "browser/cef_frame.h"
#include "browser/cef_ref_ptr.h"

class CefBrowser {
 public:
  virtual ~CefBrowser() = default;

  virtual int GetIdentifier() const = 0;
  bool IsSame(const CefRefPtr<CefBrowser>& that) const { return that && that->GetIdentifier() == GetIdentifier(); }
  // Null once the browser is closed.
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;

  // Program side only (no effect in a render process).
  virtual void LoadURL(const CefString& url) = 0;
  virtual void Reload() = 0;
  virtual bool CanGoBack() const = 0;
  virtual void GoBack() = 0;
  virtual bool IsLoading() const = 0;
  // The address of the document the main frame holds. It changes when a load commits (or a failed load's page takes
  // its place), not when a load is asked for or starts: the main frame's GetURL() names the load under way from its
  // start. Empty before the first commit and in a render process.
  virtual CefString GetCommittedURL() const = 0;
  // The toolkit widget showing the page, for a host to place; null in a render process or once closed.
  virtual void* NativeWidget() const = 0;
  // Ends the browser: no more events reach its client, and the widget is destroyed.
  virtual void Close() = 0;
};
