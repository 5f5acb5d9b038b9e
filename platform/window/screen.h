// The device screen: its size, colour depth and resolution, from the device settings
// (HKEY_LOCAL_MACHINE "Platform": ScreenWidth, ScreenHeight, DpiX, DpiY). There is no display
// by default; a device context of the screen answers questions about it.
#pragma once

#include "platform/base/types.h"

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// GetSystemMetrics indexes.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// The device context of the screen (or of a window, which on a headless device answers the
// same). Every GetDC is matched by one ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
int GetSystemMetrics(int index);
