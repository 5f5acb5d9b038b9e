// The program's screen: one 32-bit framebuffer of the device's screen size, the DCs of the
// screen and of windows over it, writing it out as a PNG file (nvdevice screenshot), and the
// count of its changes that lets the host window upload a frame only when it changed.
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/device_reset.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/screen_frames.h"

namespace nvgdi {
namespace {

std::atomic<void (*)()> g_screenWatcher{nullptr};
std::atomic<void (*)(const uint32_t*, int, int)> g_screenMirror{nullptr};

std::shared_ptr<Bitmap>& Framebuffer() {
  static auto* fb = new std::shared_ptr<Bitmap>;
  return *fb;
}

// Under Mutex(). Only ever grows, so a reader that saw one value knows any other is newer.
uint64_t& Generation() {
  static uint64_t generation = 0;
  return generation;
}

// Under Mutex(): the screen's pixels may have changed.
void Changed() {
  ++Generation();
  const std::shared_ptr<Bitmap>& fb = Framebuffer();
  if (auto mirror = g_screenMirror.load(); mirror && fb) mirror(fb->px, fb->width, fb->height);
  if (void (*watcher)() = g_screenWatcher.load()) watcher();
}

// A new device has a screen of its own size, blank until something is drawn on it.
void ForgetScreen() {
  Guard g(Mutex());
  Framebuffer().reset();
}

const bool kForgetsScreen = nvbase::AddDeviceReset(&ForgetScreen);

// The framebuffer for the screen size; a new size (the device settings changed) starts a new,
// blank screen. DCs made before keep drawing on the old one.
std::shared_ptr<Bitmap> Screen(int width, int height) {
  std::shared_ptr<Bitmap>& fb = Framebuffer();
  if (!fb || fb->width != width || fb->height != height) {
    auto bm = NewBitmap(width, height, Layout{}, false);
    if (!bm) return nullptr;
    std::fill(bm->px, bm->px + (size_t)width * height, PixelOf(GetSysColor(COLOR_WINDOW)));
    fb = bm;
    Changed();
  }
  return fb;
}

}  // namespace

HDC CreateScreenDc(const nvgdi::ScreenSettings& settings, POINT origin, const RECT* area) {
  Guard g(Mutex());
  auto dc = std::make_shared<Dc>();
  dc->bitmap = Screen(settings.width, settings.height);
  if (!dc->bitmap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->memory = false;
  dc->caps = settings;
  dc->origin = origin;
  if (area) {
    dc->hasArea = true;
    dc->area = *area;
  }
  InitDc(*dc);
  return reinterpret_cast<HDC>(Insert(dc));
}

bool ReleaseScreenDc(HDC hdc) {
  Guard g(Mutex());
  auto dc = FindAs<Dc>(hdc, Kind::Dc);
  if (!dc || dc->memory) return false;
  // What was drawn through the DC is done: one change, however many calls it took. A DC of an
  // older screen (the size changed since) drew where nobody looks.
  bool onScreen = dc->bitmap && dc->bitmap == Framebuffer();
  ReleaseDcSelections(*dc);
  Remove(hdc);
  if (onScreen) Changed();
  return true;
}

void SetScreenWatcher(void (*watcher)()) { g_screenWatcher.store(watcher); }

void SetScreenMirror(void (*mirror)(const uint32_t*, int, int)) { g_screenMirror.store(mirror); }

uint64_t ScreenFrameGeneration() {
  Guard g(Mutex());
  return Generation();
}

bool CopyScreenFrame(uint64_t since, ScreenFrame* frame) {
  Guard g(Mutex());
  const std::shared_ptr<Bitmap>& fb = Framebuffer();
  if (!fb || Generation() == since) return false;
  frame->width = fb->width;
  frame->height = fb->height;
  frame->generation = Generation();
  frame->pixels.assign(fb->px, fb->px + (size_t)fb->width * fb->height);
  return true;
}

bool WritePng(const std::string& path, const uint32_t* px, int width, int height) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (size_t i = 0; i < (size_t)width * height; ++i) {
    rgb[3 * i] = (px[i] >> 16) & 0xFF;
    rgb[3 * i + 1] = (px[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = px[i] & 0xFF;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)width;
  img.height = (png_uint_32)height;
  img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool WriteScreenPng(const std::string& path) {
  std::vector<uint32_t> copy;
  int w = 0, h = 0;
  {
    Guard g(Mutex());
    nvgdi::ScreenSettings s = nvgdi::ReadScreenSettings();
    std::shared_ptr<Bitmap> fb = Framebuffer() ? Framebuffer() : Screen(s.width, s.height);
    if (!fb) return false;
    w = fb->width;
    h = fb->height;
    copy.assign(fb->px, fb->px + (size_t)w * h);
  }
  // Written beside the final name and moved into place, so that no reader sees half a file.
  std::string tmp = path + ".tmp";
  if (!WritePng(tmp, copy.data(), w, h)) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace nvgdi
