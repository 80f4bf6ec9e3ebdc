/*
 * Installs a message-box responder only when VZ_DIALOG_RECORD names a file. The responder appends
 * each box to that file as a caption, text and flags line, then returns IDYES, IDNO or IDOK
 * according to VZ_DIALOG_ANSWER.
 */
#include "app/dialog_recording.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/comp/dialog_responders.h"
#include "platform/text/text.h"

void RecordDialogsWhenAsked() {
  const char* record = std::getenv("VZ_DIALOG_RECORD");
  // An empty value counts as unset, so no responder is installed.
  if (!record || !*record) return;
  const char* answer = std::getenv("VZ_DIALOG_ANSWER");
  const std::string chosen = answer ? answer : "";
  kit::test::SetMessageBoxResponder([file = std::string(record), chosen](const std::wstring& text,
                                                                         const std::wstring& caption, UINT flags) {
    // The file is reopened in append mode for each box, so the lines from every box in the run
    // accumulate.
    std::ofstream(file, std::ios::app) << platform::text::WideToUtf8(caption) << '\t'
                                       << platform::text::WideToUtf8(text) << '\t' << flags << '\n';
    if (chosen == "yes") return static_cast<int>(IDYES);
    if (chosen == "no") return static_cast<int>(IDNO);
    // Any other answer, and an unset one, gives IDOK.
    return static_cast<int>(IDOK);
  });
}
