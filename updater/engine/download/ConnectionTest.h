// The connection test ("/testcomms"): tells the user whether the internet can be reached with
// the current proxy settings, shows those settings (never the password), and offers to try the
// other proxies or to open a web page in the browser.
#pragma once

#include "platform/base/types.h"

void DoTestCommsConnection(HWND owner);
