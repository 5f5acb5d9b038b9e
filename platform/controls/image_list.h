// Image lists: rows of equally sized images, each with an optional transparency mask, that the
// list view, the tab control, the menu bar and the settings program draw icons from by index.
// Flags and draw styles keep the handheld's numbers, since the suite's code passes them as
// numbers.
#pragma once

#include "platform/base/types.h"
#include "platform/controls/icon.h"
#include "platform/draw/gdi.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

// ImageList_Create flags: the colour depth is kept as given (every image is stored in 32 bits);
// ILC_MASK adds a mask to every image.
#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLORDDB 0x00FE
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020

// ImageList_Draw styles.
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_BLEND25 0x0002
#define ILD_BLEND50 0x0004
#define ILD_MASK 0x0010
#define ILD_IMAGE 0x0020
#define ILD_OVERLAYMASK 0x0F00
#define ILD_FOCUS ILD_BLEND25
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define INDEXTOOVERLAYMASK(i) ((i) << 8)

// Colours of ImageList_SetBkColor and ImageList_DrawEx.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// LoadImage flags that image lists read.
#ifndef LR_LOADTRANSPARENT
#define LR_LOADTRANSPARENT 0x0020
#endif

// Null for a size below 1 or a grow count below 0.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// A bitmap as wide as one or more images is cut into images from the left; the index of the
// first one added, or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// As ImageList_Add, the pixels of the key colour becoming transparent.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Index -1 appends; returns the image's index or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// A bitmap of a resource library (by number) or, with LR_LOADFROMFILE, a .bmp file, cut into
// images cx wide (as tall as the bitmap); crMask is the key colour, CLR_NONE for none.
HIMAGELIST ImageList_LoadImageW(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow, COLORREF crMask,
                                UINT uType, UINT uFlags);
#define ImageList_LoadImage ImageList_LoadImageW
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) \
  ImageList_LoadImageW(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)
// Index -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST himl, int i);
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// The list's background colour: CLR_NONE (the default) draws masked images transparently.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// Draws image i with its top-left at x, y. ILD_TRANSPARENT (or a list background of CLR_NONE)
// keeps what lies under the masked pixels; ILD_SELECTED and ILD_FOCUS blend the image with the
// highlight colour, by half and by a quarter.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
// As ImageList_Draw, clipped to dx by dy (0 for the image's size); rgbBk replaces the list's
// background for this call (CLR_DEFAULT keeps it), rgbFg is the blend colour (CLR_DEFAULT the
// highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy,
                      COLORREF rgbBk, COLORREF rgbFg, UINT fStyle);
// A new icon made of image i, which the caller destroys.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
