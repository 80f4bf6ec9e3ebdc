/*
 * Pins the numbers of the WM_ZEDAROV_ messages and registers the one message that is numbered by
 * name. WM_USER is 0x400, so offset 100 gives 0x464 and offset 1000 gives 0x7E8. The static_assert
 * stops the build if any offset in the header drifts from these numbers.
 */
#include "foundation/messages/window_messages.h"

#include "kit/messages/window_messages.h"

// The numbers other programs and other builds of this one see: a slip in an offset above must not pass unnoticed.
static_assert(WM_ZEDAROV_DOWNLOAD_PROGRESS == 0x464 && WM_ZEDAROV_SEARCH_RESULT == 0x465 &&
              WM_ZEDAROV_UNINSTALL_ENTRY == 0x466 && WM_ZEDAROV_OPEN_SOFT_PAGE == 0x469 &&
              WM_ZEDAROV_CANCEL_DOWNLOAD == 0x46C && WM_ZEDAROV_DOWNLOAD_COUNT == 0x46D &&
              WM_ZEDAROV_SET_SEARCH_TEXT == 0x46F && WM_ZEDAROV_RUN_SEARCH == 0x470 &&
              WM_ZEDAROV_UNINSTALL_SOFT == 0x471 && WM_ZEDAROV_UNINSTALL_RESULT == 0x472 &&
              WM_ZEDAROV_UNINSTALL_SCAN_DONE == 0x473 && WM_ZEDAROV_SEARCH_ITEM_HOVER == 0x474 &&
              WM_ZEDAROV_SHOW_SETTINGS == 0x475 && WM_ZEDAROV_SHOW_ABOUT == 0x476 &&
              WM_ZEDAROV_REMOTE_COMMAND == 0x477 && WM_ZEDAROV_CLOSE_SEARCH_POPUP == 0x478 &&
              WM_ZEDAROV_ICON_READY == 0x479 && WM_ZEDAROV_SWIPER_TURN == 0x47A && WM_ZEDAROV_UNINSTALL_TIP == 0x47B &&
              WM_ZEDAROV_SHOW_SEARCH_LIST == 0x47C && WM_ZEDAROV_QUESTION_TOGGLED == 0x47D &&
              WM_ZEDAROV_QUESTION_CATEGORIES == 0x47E && WM_ZEDAROV_QUESTION_LIST == 0x47F &&
              WM_ZEDAROV_SHARED_MEMORY == 0x480 && WM_ZEDAROV_RETRY_DOWNLOAD == 0x481 &&
              WM_ZEDAROV_DOWNLOAD_FAILED == 0x482 && WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER == 0x483 &&
              WM_ZEDAROV_FEEDBACK_SENT == 0x7E8 && WM_ZEDAROV_SWIPER_TICK == 0x7E9);

// Dynamic initialization at namespace scope, run before main. RegisterWindowMessage gives every
// process the same number for the same name, so other programs that register the name read the
// broadcast alike. A namespace-scope initializer in another source file that reads this value may
// run first and see 0, because the order across files is unspecified.
const UINT WM_ZEDAROV_INSTALLED_CHANGED = kit::RegisterWindowMessage(kInstalledChangedMessageName);
