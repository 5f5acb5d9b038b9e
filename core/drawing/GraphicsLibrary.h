// The graphics resource library and the small drawing helpers every view and skin uses.
//
// The suite's built-in pictures (status icons, wind arrows, compass, tab images, the test
// bitmap) live in an outside library chosen by the screen: "NVResVGA.dll" on high-resolution
// screens, "NVResQVGA.dll" otherwise, looked for in the installation folder in main memory and
// then in the installation folder. A library is only kept when its test bitmap (108) draws; a
// damaged one is unloaded, the other programs are told to let go of theirs ("Nimbova Unload DLL
// Resources") and loading is tried again shortly after.
//
// One program-wide lock guards loading, unloading and every use of the library's resources; it
// is recursive, so a caller may hold it around a load and the drawing that follows, and no other
// thread can unload the library meanwhile.
//
// Rotations are in sixtieths of a turn, as CAlphaImage::Rotate takes them; a whole number of
// turns (0 among them) draws the picture as it is. Colours are COLORREF values.
#pragma once


#include "core/signalling/AutoLock.h"
#include "core/signalling/Guarded.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"

class TMyHdc;

// The number of the bitmap by which a library is tested.
#define NV_GRAPHICS_TEST_BITMAP 108

// Anchor flags of DrawImageFileAnchored and AnchorInBox.
#define NV_ANCHOR_CENTRE 1   // centred horizontally
#define NV_ANCHOR_RIGHT 2    // at the right edge (wins over centred)
#define NV_ANCHOR_VCENTRE 4  // centred vertically
#define NV_ANCHOR_BOTTOM 8   // at the bottom edge (wins over centred)

// Holds the library lock for the guard's lifetime: no other thread can load, unload or draw
// from the library meanwhile.
[[nodiscard]] CAutoLock LockGraphicsResources();

// The status-icon metrics shared by the console and the skin engine for the busy/status box:
// the icon's size (16 x 16 on QVGA screens, 32 x 32 on high-resolution screens), the icon's
// rectangle and the status box's rectangle. The home-screen item's window thread and its panel
// builder both use them, so they are reached only under their lock (recursive: one expression
// may hold it twice).
struct CStatusIconPlace {
  SIZE iconSize = {0, 0};
  RECT iconRect = {0, 0, 0, 0};
  RECT boxRect = {0, 0, 0, 0};
};
CGuarded<CStatusIconPlace>& StatusIconPlace();

// The stage last received with "Nimbova Updating"; 0 when no update runs. It picks the picture
// of the running icon. Set by the thread that receives the message, read by any that draws.
[[nodiscard]] int GetUpdateStage();
void SetUpdateStage(int stage);

// Static start-up and exit: the lock is made before the program starts; at exit the library is
// freed and the lock deleted. Both run by themselves; calling them again does nothing.
void InitGraphicsResourceLock();
void ExitGraphicsResource();

// The library, loaded (and tested) when none is loaded; null when no usable library could be
// had after three attempts.
HMODULE GetGraphicsResourceDll();
// Unloads the library; the next use loads it again.
void FreeGraphicsResourceDll();
// The library file of the folder for this screen; null when it does not load.
HMODULE LoadGraphicsResourceDll(LPCWSTR folder);
// Whether the library's test bitmap can be drawn.
bool TestGraphicsResource(HMODULE module);

// The library's bitmap with its top-left corner at x, y (topLeft) or centred there, leaving out
// the pixels of the transparent colour. False when the library or the bitmap is missing.
bool DrawResourceBitmap(HDC dc, int x, int y, int id, bool topLeft, COLORREF transparent);
// An image file or a library picture, turned by the steps, with its top-left corner at x, y
// (topLeft) or centred there, mixed by its alpha. True when the picture could be loaded.
bool DrawImageFileAt(HDC dc, int x, int y, LPCWSTR path, bool topLeft, int steps);
bool DrawResourceImageAt(HDC dc, int x, int y, int id, bool topLeft, int steps);
// An image file centred on the point; whether it was drawn.
bool DrawImageFileCentred(LPCWSTR path, HDC dc, POINT point, int steps);
// An image file placed in the box by the anchor flags. A box of zero width or height is widened
// to the picture's width or height, so the caller learns the size used. Whether it was drawn.
bool DrawImageFileAnchored(LPCWSTR path, HDC dc, RECT* box, int flags, int steps);
// The point on which a picture of w x h is centred to sit in the box by the flags: flag 1 centres
// and flag 2 right-aligns horizontally, flag 4 centres and flag 8 bottom-aligns vertically, no
// flag means top-left. A box of at most 1 pixel in a direction ignores that direction's flags.
POINT AnchorInBox(int left, int top, int right, int bottom, int width, int height, int flags,
                  POINT* out);

// Fills the rectangle with a vertical gradient from the top colour to the bottom colour.
void GradientFillRect(HDC dc, const RECT* rect, COLORREF top, COLORREF bottom);

// The image file decoded into a new memory DC of its size; null for a null or empty path or any
// failure. The caller deletes it.
TMyHdc* LoadImageFile(HDC referenceDc, LPCWSTR path);
// A .bmp file loaded into a bitmap by the system's loader; the second output is always set to
// null. False when the file does not load.
bool LoadBitmapFile(LPCWSTR path, HBITMAP* bitmap, HANDLE* second);
// The size of the library's picture (PNG or TGA) of the number, else of its bitmap. False for a
// number below 1 or when neither exists.
bool GetResourceImageSize(int id, int* width, int* height);

// The icon file for the kind (1 running, 2 outdated, else up to date) in the icon folder's
// "default" folder, with "_vga" on high-resolution screens, and the library picture that stands
// in for it. Choosing the up-to-date icon sets the update stage back to 0.
void GetUpdateStatusIconFile(int kind, int* resourceId, SharedString* path);
// Brings the status icon's size to the screen's (16 pixels, 32 on high-resolution screens) after
// an icon was drawn, placing it anew when it changed.
void MatchStatusIconSizeToScreen();
// Brings the status-icon rectangle (moved to 0, 0 first with resetOrigin) and an empty status
// box up to date with the icon size; returns the icon size.
SIZE GetStatusIconSize(bool resetOrigin);
