// Opening a web page from a settings page: the device opens it with whatever program it has for
// addresses, and where it has none the person is told, instead of a tap that does nothing.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

// Opens the address; false, after a message box over owner that names it, when it could not be.
bool OpenPageOrTell(HWND owner, LPCWSTR address);
