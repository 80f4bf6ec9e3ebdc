#pragma once
// The transfer sink of the download subsystem: the interface CHttpClient feeds, defined with the client in the HTTP
// layer. The subsystem's sinks (memory, package file, icon file) implement it under this name.

#include "foundation/net/iq_download_file.h"
