// The SDL side of the host window. The picture is drawn with nearest-pixel scaling, so a whole-
// number scale shows every device pixel as an even square, as it looks on the handheld.
#include "platform/display/host_window.h"

#include <SDL.h>

#include <algorithm>

namespace nvdisplay {
namespace {

// The device's pixels are 0x00RRGGBB in 32 bits, which SDL calls RGB888.
constexpr Uint32 kFramePixelFormat = SDL_PIXELFORMAT_RGB888;

std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The host's display the window is on (the first before there is a window), and its usable
// area (without panels and docks).
SDL_Rect UsableBounds(SDL_Window* window, int* display) {
  *display = window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(*display, &usable) != 0) SDL_GetDisplayBounds(*display, &usable);
  return usable;
}

// The window's frame, once the window manager has told it.
void Borders(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
  *top = *left = *bottom = *right = 0;
  if (window && SDL_GetWindowBordersSize(window, top, left, bottom, right) != 0) {
    *top = *left = *bottom = *right = 0;
  }
}

// The room the host's display offers a window: its usable area less the window's frame.
void AvailableArea(SDL_Window* window, int* width, int* height) {
  int display = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_Rect usable = UsableBounds(window, &display);
  Borders(window, &top, &left, &bottom, &right);
  *width = usable.w - left - right;
  *height = usable.h - top - bottom;
}

}  // namespace

void HostWindow::Deleter::operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
void HostWindow::Deleter::operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
void HostWindow::Deleter::operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }
void HostWindow::Deleter::operator()(SDL_Cursor* p) const { SDL_FreeCursor(p); }

std::unique_ptr<HostWindow> HostWindow::Open(const std::string& title,
                                             const nvgdi::ScreenFrame& first, std::string* why) {
  std::unique_ptr<HostWindow> w(new HostWindow);
  int areaWidth = 0, areaHeight = 0;
  AvailableArea(nullptr, &areaWidth, &areaHeight);
  ScreenPlacement fit(first.width, first.height, areaWidth, areaHeight);
  w->window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, fit.Width(), fit.Height(),
                                    SDL_WINDOW_SHOWN));
  if (!w->window_) {
    *why = SdlError("cannot open a window");
    return nullptr;
  }
  w->id_ = SDL_GetWindowID(w->window_.get());
  w->renderer_.reset(SDL_CreateRenderer(w->window_.get(), -1, 0));
  if (!w->renderer_) {
    *why = SdlError("cannot draw into the window");
    return nullptr;
  }
  if (!w->MakeTexture(first.width, first.height, why)) return nullptr;
  w->arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  w->busy_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT));
  if (w->arrow_) SDL_SetCursor(w->arrow_.get());
  // Now that the window is there, its frame is known: shrink it if the frame pushes it off.
  w->FitWindow();
  return w;
}

HostWindow::~HostWindow() = default;

bool HostWindow::MakeTexture(int width, int height, std::string* why) {
  texture_.reset(SDL_CreateTexture(renderer_.get(), kFramePixelFormat,
                                   SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!texture_) {
    *why = SdlError("cannot hold the screen's picture");
    return false;
  }
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  deviceWidth_ = width;
  deviceHeight_ = height;
  return true;
}

void HostWindow::FitWindow() {
  int areaWidth = 0, areaHeight = 0;
  AvailableArea(window_.get(), &areaWidth, &areaHeight);
  ScreenPlacement fit(deviceWidth_, deviceHeight_, areaWidth, areaHeight);
  int width = 0, height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  if (width == fit.Width() && height == fit.Height()) return;
  resizing_ = true;
  SDL_SetWindowSize(window_.get(), fit.Width(), fit.Height());
  // A window grown past the edge of the usable area moves back onto it, centred.
  int display = 0, top = 0, left = 0, bottom = 0, right = 0, x = 0, y = 0;
  SDL_Rect usable = UsableBounds(window_.get(), &display);
  Borders(window_.get(), &top, &left, &bottom, &right);
  SDL_GetWindowPosition(window_.get(), &x, &y);
  if (x - left < usable.x || y - top < usable.y ||
      x + fit.Width() + right > usable.x + usable.w ||
      y + fit.Height() + bottom > usable.y + usable.h) {
    SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }
}

void HostWindow::SizeChanged() {
  resizing_ = false;
  Redraw();
}

ScreenPlacement HostWindow::Placement() const {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) {
    SDL_GetWindowSize(window_.get(), &width, &height);
  }
  return ScreenPlacement(deviceWidth_, deviceHeight_, width, height);
}

bool HostWindow::Show(const nvgdi::ScreenFrame& frame, std::string* why) {
  if (frame.width != deviceWidth_ || frame.height != deviceHeight_) {
    if (!MakeTexture(frame.width, frame.height, why)) return false;
    FitWindow();
  }
  if (SDL_UpdateTexture(texture_.get(), nullptr, frame.pixels.data(), frame.width * 4) != 0) {
    *why = SdlError("cannot upload the screen's picture");
    return false;
  }
  Redraw();
  return true;
}

void HostWindow::Redraw() {
  RECT t = Placement().Target();
  SDL_Rect target{t.left, t.top, t.right - t.left, t.bottom - t.top};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
}

POINT HostWindow::ToDevice(int x, int y) const {
  // Mouse positions are in window units; the picture is placed in the renderer's pixels, which
  // differ on a host that scales windows for its own resolution.
  int windowWidth = 1, windowHeight = 1, outWidth = 1, outHeight = 1;
  SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
  if (SDL_GetRendererOutputSize(renderer_.get(), &outWidth, &outHeight) != 0) {
    outWidth = windowWidth;
    outHeight = windowHeight;
  }
  windowWidth = std::max(windowWidth, 1);
  windowHeight = std::max(windowHeight, 1);
  int px = (int)((long long)x * outWidth / windowWidth);
  int py = (int)((long long)y * outHeight / windowHeight);
  return Placement().ToDevice(px, py);
}

void HostWindow::ShowWaitCursor(bool wait) {
  if (wait == waitShown_) return;
  SDL_Cursor* cursor = wait ? busy_.get() : arrow_.get();
  if (cursor) SDL_SetCursor(cursor);
  waitShown_ = wait;
}

void HostWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_.get(), title.c_str()); }

}  // namespace nvdisplay
