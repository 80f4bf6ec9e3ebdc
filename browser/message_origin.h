#pragma once
// Which document a message between the program and a render process belongs to. A render process stamps what it
// sends with the document whose script was running (or the sending frame's); the program stamps an answer with the
// document that asked, and the render process hands it on only while that document still lives in it. A document
// is one script context of one frame for one page load, in one render process.

#include <cstdint>
#include <string>

namespace cefrt {

struct MessageOrigin {
  std::string url;        // the frame's address when the message was sent
  uint64_t process = 0;   // random for each render process; 0 on a message for no document in particular
  uint64_t document = 0;  // counts the process's script contexts from 1; 0 as for `process`
  int64_t frame = -1;     // the frame's identifier in its render process
  bool main_frame = false;

  bool NamesDocument() const { return process != 0 && document != 0; }
};

}  // namespace cefrt
