/*
 * Draws the built-in pictures from one shared library and other pictures from image files, and
 * keeps the status icon's stage, file choice and metrics. A library picture is drawn by taking the
 * lock, fetching the module through GetGraphicsResourceDll, which loads and tests it when none is
 * held, and keeping the lock until the drawing is done. File pictures need neither library nor
 * lock. The update stage is atomic, while the icon metrics have a lock of their own. A device
 * reset drops library, stage and metrics, so the next use chooses them again.
 */
#include "core/drawing/GraphicsLibrary.h"

#include <atomic>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "platform/base/device_reset.h"
#include "platform/resource/resource.h"
#include "platform/window/screen.h"

namespace {

// The loaded library and the lock that guards it and every use of its resources.
struct CGraphicsLibraryState {
  CRITICAL_SECTION lock;
  // Tells whether the lock is initialised, so that making or deleting it twice has no effect.
  bool lockReady = false;
  HMODULE module = nullptr;
} g_library;

std::atomic<int>& UpdateStage() {
  static std::atomic<int> stage{0};
  return stage;
}

// Makes the lock before the program starts and frees the library when it ends.
struct CGraphicsResourceLifetime {
  CGraphicsResourceLifetime() {
    InitGraphicsResourceLock();
    // The resource layer's table of loaded libraries is made on its first use and must outlive
    // this object, whose end frees the library: reaching it once now makes it older.
    FreeLibrary(nullptr);
    // Clears any error the null call left behind.
    SetLastError(0);
  }
  ~CGraphicsResourceLifetime() { ExitGraphicsResource(); }
} g_graphicsResourceLifetime;

// The library and the status icon's metrics were chosen for the device's screen; a new device
// chooses again, and no update runs on it yet.
void ForgetGraphicsResource() {
  // The next GetGraphicsResourceDll call detects the screen again before it picks a file. The zero
  // icon size stored below likewise makes GetStatusIconSize choose a new side.
  FreeGraphicsResourceDll();
  SetUpdateStage(0);
  *StatusIconPlace().Lock() = CStatusIconPlace();
}

// Running this initialiser at static start-up is what registers the reset.
const bool kForgetsGraphicsResource = nvbase::AddDeviceReset(&ForgetGraphicsResource);

// Negative whole turns count too: -60 % 60 is 0, while 15, a quarter turn, is not.
bool NoRotation(int steps) { return steps % 60 == 0; }

int StatusIconSide() { return ScreenDpi().highRes ? 32 : 16; }

// Draws a loaded picture, turned, at x, y or centred there.
bool DrawLoaded(CAlphaImage& image, HDC dc, int x, int y, bool topLeft, int steps) {
  if (!NoRotation(steps)) image.Rotate(steps);
  // The size is read after the turn, so the centring uses the size the image has by then.
  if (!topLeft) {
    x -= image.m_Width / 2;
    y -= image.m_Height / 2;
  }
  return image.Draw(dc, x, y, -1, -1);
}

}  // namespace

CGuarded<CStatusIconPlace>& StatusIconPlace() {
  static CGuarded<CStatusIconPlace> place;
  return place;
}

int GetUpdateStage() { return UpdateStage().load(); }

void SetUpdateStage(int stage) { UpdateStage().store(stage); }

CAutoLock LockGraphicsResources() {
  InitGraphicsResourceLock();
  return CAutoLock(&g_library.lock);
}

void InitGraphicsResourceLock() {
  if (g_library.lockReady) return;
  InitializeCriticalSection(&g_library.lock);
  g_library.lockReady = true;
}

void ExitGraphicsResource() {
  if (!g_library.lockReady) return;
  // Freeing the library takes the lock, so it comes before the flag is cleared; otherwise
  // LockGraphicsResources would initialise the lock a second time.
  FreeGraphicsResourceDll();
  g_library.lockReady = false;
  DeleteCriticalSection(&g_library.lock);
}

HMODULE LoadGraphicsResourceDll(LPCWSTR folder) {
  SharedString path;
  path.Format(ScreenDpi().highRes ? u"%s\\NVResVGA.dll" : u"%s\\NVResQVGA.dll", folder ? folder : u"");
  return LoadLibraryW(path);
}

bool TestGraphicsResource(HMODULE module) {
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(NV_GRAPHICS_TEST_BITMAP));
  if (!bitmap) return false;
  BITMAP info = {};
  GetObjectW(bitmap, sizeof info, &info);
  bool drawn = true;  // without a memory DC there is nothing to test against
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  if (memory) {
    // The call's success is the test; the pixels are not looked at, and the DC is thrown away.
    drawn = TransparentImage(memory, 0, 0, info.bmWidth, info.bmHeight, bitmap, 0, 0, info.bmWidth,
                             info.bmHeight, RGB(255, 0, 0)) != FALSE;
    DeleteDC(memory);
  }
  if (screen) ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  return drawn;
}

HMODULE GetGraphicsResourceDll() {
  // Held through every attempt and its waiting, so other threads wait for the outcome instead of
  // loading a copy themselves.
  CAutoLock lock = LockGraphicsResources();
  if (g_library.module) return g_library.module;
  // Must come before loading, because LoadGraphicsResourceDll picks the file name by the screen's
  // resolution.
  DetectScreenDpi();

  const int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts && !g_library.module; ++attempt) {
    HMODULE module = LoadGraphicsResourceDll(DataPaths().m_InstallMainMemoryPath);
    if (!module) module = LoadGraphicsResourceDll(DataPaths().m_InstallPath);
    if (!module) {
      LogMessage(u"Get Graphics Resource - failed to load suitable resource file");
      // A file that does not load is tried again at once; the broadcast and the wait follow a
      // failed test.
      continue;
    }
    if (TestGraphicsResource(module)) {
      g_library.module = module;
      break;
    }
    // A damaged library: let every program drop its copy and try once more a little later.
    FreeLibrary(module);
    BroadcastUnloadDLLResources();
    // There is no wait after the last attempt, so the sleeps add up to 200 ms at most.
    if (attempt + 1 < kAttempts) Sleep(100);
  }
  if (!g_library.module) {
    LogMessage(u"Get Graphics Resource - unable to gain access to graphics resource");
  }
  return g_library.module;
}

// Module handles given out earlier are dead after this, so a caller holds the lock from fetching
// the handle to its last use.
void FreeGraphicsResourceDll() {
  CAutoLock lock = LockGraphicsResources();
  if (g_library.module) FreeLibrary(g_library.module);
  g_library.module = nullptr;
}

bool DrawResourceBitmap(HDC dc, int x, int y, int id, bool topLeft, COLORREF transparent) {
  // Taken before the module is fetched, so that it cannot be freed between the fetch and the
  // drawing.
  CAutoLock lock = LockGraphicsResources();
  HMODULE module = GetGraphicsResourceDll();
  if (!module) return false;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  if (!bitmap) return false;
  BITMAP info = {};
  GetObjectW(bitmap, sizeof info, &info);
  int w = info.bmWidth;
  int h = info.bmHeight;
  if (!topLeft) {
    x -= w / 2;
    y -= h / 2;
  }
  BOOL drawn = TransparentImage(dc, x, y, w, h, bitmap, 0, 0, w, h, transparent);
  DeleteObject(bitmap);
  return drawn != FALSE;
}

bool DrawImageFileAt(HDC dc, int x, int y, LPCWSTR path, bool topLeft, int steps) {
  CAlphaImage image;
  if (FAILED(image.LoadFile(path))) return false;
  // The draw's own result is not passed on here, unlike in DrawImageFileCentred.
  DrawLoaded(image, dc, x, y, topLeft, steps);
  return true;
}

bool DrawResourceImageAt(HDC dc, int x, int y, int id, bool topLeft, int steps) {
  CAutoLock lock = LockGraphicsResources();
  HMODULE module = GetGraphicsResourceDll();
  if (!module) return false;
  // Declared after the lock, so the image is destroyed before the lock is let go.
  CAlphaImage image;
  if (FAILED(image.LoadResource(module, (UINT)id))) return false;
  DrawLoaded(image, dc, x, y, topLeft, steps);
  return true;
}

bool DrawImageFileCentred(LPCWSTR path, HDC dc, POINT point, int steps) {
  CAlphaImage image;
  if (FAILED(image.LoadFile(path))) return false;
  return DrawLoaded(image, dc, point.x, point.y, false, steps);
}

POINT AnchorInBox(int left, int top, int right, int bottom, int width, int height, int flags,
                  POINT* out) {
  int boxWidth = right - left;
  int boxHeight = bottom - top;
  POINT p;
  if (boxWidth > 1 && (flags & 2)) {
    // For a box from 0 to 100 and a picture 20 wide, flag 2 gives 90, so the picture covers 80 to
    // 100. Flag 1 gives 50, and no flag gives 10.
    p.x = right - width / 2;
  } else if (boxWidth > 1 && (flags & 1)) {
    p.x = left + boxWidth / 2;
  } else {
    p.x = left + width / 2;
  }
  if (boxHeight > 1 && (flags & 8)) {
    p.y = bottom - height / 2;
  } else if (boxHeight > 1 && (flags & 4)) {
    p.y = top + boxHeight / 2;
  } else {
    p.y = top + height / 2;
  }
  if (out) *out = p;
  return p;
}

bool DrawImageFileAnchored(LPCWSTR path, HDC dc, RECT* box, int flags, int steps) {
  if (!box) return false;
  CAlphaImage image;
  if (FAILED(image.LoadFile(path))) return false;
  int w = image.m_Width;
  int h = image.m_Height;
  POINT centre = AnchorInBox(box->left, box->top, box->right, box->bottom, w, h, flags, nullptr);
  // The width and height were read before the turn, so the position and the box follow the
  // unturned picture.
  if (!NoRotation(steps)) image.Rotate(steps);
  bool drawn = image.Draw(dc, centre.x - w / 2, centre.y - h / 2, -1, -1);
  // Just an exactly zero width or height is filled in, even when the draw failed. A box 1 pixel
  // wide ignores its horizontal flags but keeps its width.
  if (box->right == box->left) box->right = box->left + w;
  if (box->bottom == box->top) box->bottom = box->top + h;
  return drawn;
}

void GradientFillRect(HDC dc, const RECT* rect, COLORREF top, COLORREF bottom) {
  if (!rect) return;
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect->left;
  vertices[0].y = rect->top;
  // Gradient colours have 16 bits a channel, so the 8-bit value moves to the high byte: 255
  // becomes 65280.
  vertices[0].Red = (COLOR16)(GetRValue(top) << 8);
  vertices[0].Green = (COLOR16)(GetGValue(top) << 8);
  vertices[0].Blue = (COLOR16)(GetBValue(top) << 8);
  vertices[0].Alpha = 0;
  vertices[1].x = rect->right;
  vertices[1].y = rect->bottom;
  vertices[1].Red = (COLOR16)(GetRValue(bottom) << 8);
  vertices[1].Green = (COLOR16)(GetGValue(bottom) << 8);
  vertices[1].Blue = (COLOR16)(GetBValue(bottom) << 8);
  vertices[1].Alpha = 0;
  // The mesh names its corners by index: vertex 0 is the upper left, vertex 1 the lower right.
  GRADIENT_RECT mesh = {0, 1};
  GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

TMyHdc* LoadImageFile(HDC referenceDc, LPCWSTR path) {
  if (!path || !*path) return nullptr;
  CAlphaImage image;
  return LoadImageFileToHdc(&image, referenceDc, path);
}

bool LoadBitmapFile(LPCWSTR path, HBITMAP* bitmap, HANDLE* second) {
  // Done before the bitmap check, so this output is set even when the call fails.
  if (second) *second = nullptr;
  if (!bitmap) return false;
  *bitmap = path ? SHLoadDIBitmap(path) : nullptr;
  return *bitmap != nullptr;
}

bool GetResourceImageSize(int id, int* width, int* height) {
  if (id < 1) return false;
  CAutoLock lock = LockGraphicsResources();
  HMODULE module = GetGraphicsResourceDll();
  if (!module) return false;
  CAlphaImage image;
  if (SUCCEEDED(image.LoadResource(module, (UINT)id))) {
    if (width) *width = image.m_Width;
    if (height) *height = image.m_Height;
    return true;
  }
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  if (!bitmap) return false;
  BITMAP info = {};
  GetObjectW(bitmap, sizeof info, &info);
  // The size is already copied into info, so the bitmap can go before the outputs are written.
  DeleteObject(bitmap);
  if (width) *width = info.bmWidth;
  if (height) *height = info.bmHeight;
  return true;
}

void GetUpdateStatusIconFile(int kind, int* resourceId, SharedString* path) {
  LPCWSTR name;
  int id;
  if (kind == 1) {
    name = u"settings_updating";
    // The stage changes just the library number; the file name stays the same for all stages.
    // Stage 0 and any stage outside 1 to 6 take 153.
    switch (GetUpdateStage()) {
      case 1:
        id = 121;
        break;
      case 2:
        id = 160;
        break;
      case 3:
        id = 107;
        break;
      case 4:
        id = 124;
        break;
      case 5:
        id = 104;
        break;
      case 6:
        id = 127;
        break;
      default:
        id = 153;
        break;
    }
  } else if (kind == 2) {
    name = u"settings_outdated";
    id = 152;
  } else {
    name = u"settings_updated";
    id = 150;
    // Any kind other than 1 and 2 lands here, and the stage is reset even when both outputs are
    // null.
    SetUpdateStage(0);
  }
  if (resourceId) *resourceId = id;
  if (path) {
    SharedString folder;
    folder.Format(u"%s\\%s", DataPaths().m_IconPath.GetText(), u"default");
    path->Format(u"%s\\%s%s", folder.GetText(), name, ScreenDpi().highRes ? u"_vga.PNG" : u".PNG");
  }
}

void MatchStatusIconSizeToScreen() {
  int side = StatusIconSide();
  auto place = StatusIconPlace().Lock();
  SIZE& size = place->iconSize;
  if (size.cx != side || size.cy != side) {
    // The new side is stored before the call because GetStatusIconSize fills in a size only when
    // it is 0 and would otherwise keep the old one. It locks the metrics again, which their
    // recursive lock allows.
    size.cx = side;
    size.cy = side;
    GetStatusIconSize(false);
  }
}

SIZE GetStatusIconSize(bool resetOrigin) {
  int side = StatusIconSide();
  auto place = StatusIconPlace().Lock();
  if (place->iconSize.cx == 0 || place->iconSize.cy == 0) {
    place->iconSize.cx = side;
    place->iconSize.cy = side;
  }
  if (resetOrigin) {
    place->iconRect.left = 0;
    place->iconRect.top = 0;
  }
  // Without resetOrigin the rectangle keeps its left and top and just its far edges follow the
  // size.
  place->iconRect.right = place->iconRect.left + place->iconSize.cx;
  place->iconRect.bottom = place->iconRect.top + place->iconSize.cy;
  // Zero height marks a box not yet laid out; one that has a height is left alone, even after the
  // icon's size changed.
  if (place->boxRect.top == place->boxRect.bottom) {
    place->boxRect.left = 0;
    place->boxRect.top = 0;
    place->boxRect.right = ScaleY(4) + side;
    place->boxRect.bottom = ScaleY(1) + ScaleY(4) + side;
  }
  return place->iconSize;
}
