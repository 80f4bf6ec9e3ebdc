/*
 * Defines the installed-changed message id, registered by its shared name.
 */
#include "shell/window_messages.h"

#include "kit/messages/window_messages.h"

const UINT WM_ZEDAROV_INSTALLED_CHANGED = kit::RegisterWindowMessage(kInstalledChangedMessageName);
