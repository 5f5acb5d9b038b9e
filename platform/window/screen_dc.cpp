// The device contexts of the screen and of windows: real DCs over the program's screen
// framebuffer (the drawing area), placed at the window's position on the screen and limited to
// the part of the screen the window and its parents cover. Also the program's answer to a
// screenshot request of nvdevice.
#include <mutex>
#include <string>

#include "platform/device/device.h"
#include "platform/draw/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/window/screen.h"
#include "platform/window/screen_internal.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// Where a window of this program lies on the screen: the position of its 0, 0 and the part of
// the screen it covers (its rectangle cut by those of its parents). False for a window that is
// not this program's.
bool WindowPlace(HWND hwnd, POINT* origin, RECT* area) {
  std::lock_guard<std::mutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  std::vector<Window*> chain;
  for (Window* p = w; p; p = p->parent ? FindLocked(WindowIdToHandle(p->parent)) : nullptr) {
    chain.push_back(p);
    if (chain.size() > 256) break;
  }
  // From the top-level window down: each rectangle is relative to its parent's 0, 0.
  POINT at{0, 0};
  RECT covered{-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const RECT& r = (*it)->rect;
    RECT onScreen{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    nvgdi::Intersect(covered, onScreen, &covered);
    at = POINT{onScreen.left, onScreen.top};
  }
  *origin = at;
  *area = covered;
  return true;
}

}  // namespace

LRESULT DefScreenMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg < 0xC000) return 0;
  static const UINT request = RegisterWindowMessageW(u"NvDevice Screenshot");
  if (msg != request || request == 0) return 0;
  // The tool posts the request to every top-level window of the program; it is answered once.
  static std::mutex m;
  static WPARAM lastServed = 0;
  {
    std::lock_guard<std::mutex> lk(m);
    if (wParam == lastServed) return 1;
    lastServed = wParam;
  }
  std::string id = std::to_string((unsigned long long)wParam);
  bool ok = nvgdi::WriteScreenPng(nvdev::RunDir() + "/screenshot-" + id + ".png");
  std::u16string name = u"NvDevice Screenshot ";
  for (char c : id) name.push_back((char16_t)c);
  DWORD saved = GetLastError();
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  if (done) {
    SetEvent(done);
    CloseHandle(done);
  }
  SetLastError(saved);
  return ok ? 1 : 0;
}

}  // namespace nvwin

using namespace nvwin;

HDC GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  POINT origin{0, 0};
  RECT area{};
  // A window of another program has no place on this program's screen: its DC is the screen's.
  bool placed = hwnd && WindowPlace(hwnd, &origin, &area);
  return nvgdi::CreateScreenDc(ReadScreenSettings(), origin, placed ? &area : nullptr);
}

int ReleaseDC(HWND, HDC hdc) { return nvgdi::ReleaseScreenDc(hdc) ? 1 : 0; }
