// Icons made from a colour bitmap and a mask, the way the shell and the suite make them, kept as
// one ARGB image per handle in a table of the program.
#include "platform/controls/icon.h"

#include <map>
#include <mutex>

#include "platform/controls/icon_store.h"

namespace nvctl {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<uintptr_t, ArgbImage>& Icons() {
  static std::map<uintptr_t, ArgbImage> icons;
  return icons;
}

// A bitmap made of the image: the colours, or (mask) white where it is transparent.
HBITMAP MakeBitmap(const ArgbImage& image, bool mask) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!made) return nullptr;
  auto* px = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < image.px.size(); ++i) {
    const bool clear = (image.px[i] >> 24) == 0;
    px[i] = mask ? (clear ? 0xFFFFFFu : 0u) : (image.px[i] & 0xFFFFFFu);
  }
  return made;
}

}  // namespace

HICON NewIcon(ArgbImage image) {
  static uintptr_t next = 0x1C0000;
  std::lock_guard<std::mutex> g(Lock());
  const uintptr_t id = next++;
  Icons()[id] = std::move(image);
  return reinterpret_cast<HICON>(id);
}

bool IconPixels(HICON icon, ArgbImage* out) {
  std::lock_guard<std::mutex> g(Lock());
  auto found = Icons().find(reinterpret_cast<uintptr_t>(icon));
  if (found == Icons().end()) return false;
  *out = found->second;
  return true;
}

bool DeleteIcon(HICON icon) {
  std::lock_guard<std::mutex> g(Lock());
  return Icons().erase(reinterpret_cast<uintptr_t>(icon)) == 1;
}

}  // namespace nvctl

HICON CreateIconIndirect(PICONINFO piconinfo) {
  nvctl::ArgbImage colour, mask;
  if (!piconinfo || !nvctl::ReadBitmap(piconinfo->hbmColor, &colour) || colour.Empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Mask bits that are set (white) mark transparent pixels; no mask: an opaque icon.
  if (piconinfo->hbmMask && nvctl::ReadBitmap(piconinfo->hbmMask, &mask) &&
      mask.width == colour.width && mask.height >= colour.height) {
    for (size_t i = 0; i < colour.px.size(); ++i) {
      if (mask.px[i] & 0xFFFFFFu) colour.px[i] = 0;
    }
  }
  return nvctl::NewIcon(std::move(colour));
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  nvctl::ArgbImage image;
  if (!piconinfo || !nvctl::IconPixels(hIcon, &image)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *piconinfo = ICONINFO{};
  piconinfo->fIcon = TRUE;
  piconinfo->xHotspot = (DWORD)image.width / 2;
  piconinfo->yHotspot = (DWORD)image.height / 2;
  piconinfo->hbmColor = nvctl::MakeBitmap(image, false);
  piconinfo->hbmMask = nvctl::MakeBitmap(image, true);
  return piconinfo->hbmColor && piconinfo->hbmMask;
}

BOOL DestroyIcon(HICON hIcon) {
  if (nvctl::DeleteIcon(hIcon)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
