#pragma once
// The main window's one look at the network when it opens: a HEAD request to the probe address (a product
// setting). It runs on the UI thread, so it is bounded: 3 s to connect, 10 s in all.

#include <string>

// True when the address answered with a status below 400.
bool ProbeConnectivity(const std::wstring& url);
