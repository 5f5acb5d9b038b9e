// The console's own commands: choosing a location or a tab, the about and settings programs,
// adding and removing custom views, the Next soft key, icons and GPS. Everything else goes on
// to ProcessCommand and then to the current view.
#pragma once

#include "platform/base/types.h"

// True when the caller is to consider the command done (the window is invalidated here).
bool HandleMenuCommand(HWND window, WPARAM wParam, LPARAM lParam, bool stopFirst);
