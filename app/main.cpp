// vovozad: 澄川软件管家.
#include <string>
#include <vector>

#include "app/dialog_recording.h"
#include "app/start_up_text.h"
#include "app/win_main.h"

int main(int argc, char** argv) {
  // Installed before wWinMain, so even the earliest start-up boxes are recorded.
  RecordDialogsWhenAsked();
  return wWinMain(StartUpTextFromArguments(std::vector<std::string>(argv + 1, argv + argc)));
}
