#pragma once
// kit::MessageBox: a modal question or notice. The box runs a nested loop, so posted and sent messages, tasks and
// timers of the thread keep being served while it is open; the caller's code resumes when it is answered.

#include <string>

#include "kit/win_defs.h"

namespace kit {

// `flags`: MB_OK or MB_YESNO, plus MB_ICONERROR or MB_ICONQUESTION. Returns IDOK, IDYES or IDNO; dismissing the
// box answers IDNO for a yes/no question and IDOK otherwise, and so does a process with no display. `owner` may
// be null.
int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

}  // namespace kit
