#pragma once
// libcurl's process-wide set-up. The program calls it once at start-up before any CHttpClient exists; tests call it
// from their fixtures. Safe to call more than once and from several threads.

// False when libcurl could not be initialised (no transfer will work then).
bool CurlGlobalInit();
