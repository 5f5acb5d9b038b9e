// Icons as the handheld builds them from a colour bitmap and a mask: the shell hands programs
// such icons (the small icon of a file) and image lists take them in, so both need one object.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

#define IMAGE_ICON 1

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;   // 1 bit per pixel: set where the icon is transparent
  HBITMAP hbmColor;  // the icon's colours
} ICONINFO, *PICONINFO;

// Copies both bitmaps, so the caller keeps and deletes its own. A null colour bitmap fails.
HICON CreateIconIndirect(PICONINFO piconinfo);
// Gives copies of the icon's bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
BOOL DestroyIcon(HICON hIcon);
