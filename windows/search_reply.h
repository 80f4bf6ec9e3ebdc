#pragma once
// The catalogue's search reply as the search pop-up reads it:
//   {"keyword": text, "totalCount": number, "softwares": [{"softname", "filename", "downurl", "filelogo", "softid"}]}
// A list may also come as an object whose members are taken in order; a text of another type reads as empty and
// a softid that is not a number as 0. Only results with a name, a download link and a file name are kept.

#include <cstdint>
#include <string>
#include <vector>

#include "downloads/soft_task_info.h"

struct SearchReply {
  bool isObject = false;      // the root is an object (else keyword and count stay empty)
  bool hasSoftwares = false;  // the root has a "softwares" member
  std::wstring keyword;
  std::int32_t totalCount = 0;
  std::vector<SoftTaskInfo> results;  // fileName, downUrl, logo, softName and softId filled
};

SearchReply ReadSearchReply(const std::wstring& text);
