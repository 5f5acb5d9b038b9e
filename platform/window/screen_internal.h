// The screen's part of the windows area: its settings (read by the drawing area) and the
// screenshot request. Internal to the area.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/screen_settings.h"

namespace nvwin {

using nvgdi::ReadScreenSettings;
using nvgdi::ScreenSettings;

// The default window procedure's part for the screen: answers the "NvDevice Screenshot" request
// (wParam: the request's number) by writing run/screenshot-<number>.png and setting the named
// event "NvDevice Screenshot <number>". 0 for every other message.
LRESULT DefScreenMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace nvwin
