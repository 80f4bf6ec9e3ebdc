#pragma once
// The record describing one piece of software to download, install or show. A plain value: copies are independent,
// except `reg`, which names a node of a parsed task document and is valid only while that document lives.

#include <cstdint>
#include <string>

#include "foundation/vqjson/handle.h"

struct SoftTaskInfo {
  std::wstring fileName;  // package file name in the download folder
  std::wstring downUrl;   // download link (an engine task from a magnet's metadata: the info hash)
  std::wstring logo;      // icon URL
  std::wstring softName;  // display name
  std::wstring param;     // installer arguments of an engine task
  std::wstring taskJson;  // the whole request text of a direct task, submitted again by a retry
  int32_t source = 0;     // engine task source id (-1 when the request had none)
  int32_t softId = 0;     // the key every list is searched by
  int32_t state = 0;      // a SoftTaskState code
  int32_t progress = 0;   // whole percent, 0 to 100
  std::wstring speed;     // speed text as the reporting task built it
  std::wstring subLogo;   // badge picture URL of a hot-word row
  VqJsonEx::Handle reg;   // the task's "reg" array (registry paths) in its parsed request; owns nothing
};
