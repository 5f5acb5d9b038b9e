// Shell services of the handheld.
#pragma once

#include "platform/base/types.h"

// Asks the shell to close other programs until the given amount of program memory is free.
// Memory is not scarce here: the request is answered at once.
BOOL SHCloseApps(DWORD dwMemSought);
