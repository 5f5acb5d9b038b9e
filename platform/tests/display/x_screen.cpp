// Xlib, XTest and XFixes for the host window's tests: the only file of the tests that meets Xlib,
// whose macros (None, Status, True, ...) would clash with the platform's names elsewhere.
#include "platform/tests/display/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>

namespace nvtest {
namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// Windows come and go while the test looks at them (SDL makes short-lived windows of its own): a
// request about a window that is gone fails and is only that, where Xlib's default would end the
// test program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Waits for the next X event, at most until deadline; false when none came.
bool NextEvent(Display* dpy, std::chrono::steady_clock::time_point deadline, XEvent* ev) {
  for (;;) {
    if (XPending(dpy) > 0) {
      XNextEvent(dpy, ev);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&p, 1, (int)left.count()) < 0) return false;
  }
}

}  // namespace

std::unique_ptr<XScreen> XScreen::Connect(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  int fixesEvent = 0;
  if (!XFixesQueryExtension(dpy, &fixesEvent, &error)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  XSetErrorHandler(IgnoreError);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XFixesSelectCursorInput(dpy, DefaultRootWindow(dpy), XFixesDisplayCursorNotifyMask);
  XSync(dpy, False);
  std::unique_ptr<XScreen> screen(new XScreen(dpy));
  screen->fixesEvent_ = fixesEvent;
  return screen;
}

XScreen::XScreen(void* display) : display_(display) {}

XScreen::~XScreen() { XCloseDisplay(Dpy(display_)); }

std::string XScreen::TitleOf(unsigned long window) {
  Display* dpy = Dpy(display_);
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(dpy, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

unsigned long XScreen::FindWindow(const std::string& title) {
  Display* dpy = Dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
        TitleOf(children[i]) == title) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

bool XScreen::WaitForSize(unsigned long window, int width, int height, int timeoutMs) {
  Display* dpy = Dpy(display_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The size now, then every change the server announces.
  XRect now = Place(window);
  if (now.width == width && now.height == height) return true;
  XEvent ev;
  while (NextEvent(dpy, deadline, &ev)) {
    if (ev.type == ConfigureNotify && ev.xconfigure.window == window &&
        ev.xconfigure.width == width && ev.xconfigure.height == height) {
      return true;
    }
  }
  return false;
}

XRect XScreen::Place(unsigned long window) {
  Display* dpy = Dpy(display_);
  XWindowAttributes a{};
  XRect r;
  if (!XGetWindowAttributes(dpy, window, &a)) return r;
  Window child = 0;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &r.x, &r.y, &child);
  r.width = a.width;
  r.height = a.height;
  return r;
}

std::vector<uint32_t> XScreen::ReadScreen(const XRect& r) {
  Display* dpy = Dpy(display_);
  std::vector<uint32_t> px;
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), r.x, r.y, (unsigned)r.width,
                          (unsigned)r.height, AllPlanes, ZPixmap);
  if (!img) return px;
  px.reserve((size_t)r.width * r.height);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      // The screen is 24-bit true colour; its masks say where each channel lies.
      auto channel = [p](unsigned long mask) {
        if (!mask) return 0u;
        int shift = __builtin_ctzl(mask);
        return (unsigned)((p & mask) >> shift) & 0xFFu;
      };
      px.push_back((channel(img->red_mask) << 16) | (channel(img->green_mask) << 8) |
                   channel(img->blue_mask));
    }
  }
  XDestroyImage(img);
  return px;
}

std::vector<uint32_t> XScreen::Cursor() {
  std::vector<uint32_t> px;
  XFixesCursorImage* image = XFixesGetCursorImage(Dpy(display_));
  if (!image) return px;
  for (size_t i = 0; i < (size_t)image->width * image->height; ++i) {
    px.push_back((uint32_t)image->pixels[i]);
  }
  XFree(image);
  return px;
}

bool XScreen::WaitForCursor(const std::function<bool(const std::vector<uint32_t>&)>& wanted,
                            int timeoutMs) {
  Display* dpy = Dpy(display_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (wanted(Cursor())) return true;
  XEvent ev;
  while (NextEvent(dpy, deadline, &ev)) {
    if (ev.type == fixesEvent_ + XFixesCursorNotify && wanted(Cursor())) return true;
  }
  return false;
}

void XScreen::Hover(int x, int y) {
  Display* dpy = Dpy(display_);
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  // What the move itself made happen (the pointer's picture changing as it enters a window) is
  // done with: the events it brought are dropped, so the next wait is for what comes after.
  XSync(dpy, True);
}

void XScreen::Focus(unsigned long window) {
  Display* dpy = Dpy(display_);
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  XSync(dpy, False);
}

void XScreen::Press(const std::vector<std::pair<int, int>>& path) {
  Display* dpy = Dpy(display_);
  if (path.empty()) return;
  XTestFakeMotionEvent(dpy, -1, path.front().first, path.front().second, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  for (size_t i = 1; i < path.size(); ++i) {
    XTestFakeMotionEvent(dpy, -1, path[i].first, path[i].second, 0);
  }
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XSync(dpy, False);
}

void XScreen::Type(const std::string& keyName) {
  Display* dpy = Dpy(display_);
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keyName.c_str()));
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XSync(dpy, False);
}

void XScreen::AskToClose(unsigned long window) {
  Display* dpy = Dpy(display_);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  XSync(dpy, False);
}

}  // namespace nvtest
