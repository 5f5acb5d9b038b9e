// The memory a large map picture costs each step that the console and the updater take with it:
// an 8192 x 4096 PNG of few colours (about 100 KB) decoded by the image library, drawn onto a
// frame of its size (the console's Maps view), scaled to a thumbnail and cut to an icon (the
// updater), decoded by the imaging API into a skin picture's planes, and decoded and drawn at
// the view's size. Each figure is the process's high-water mark above what it held before the
// step (the system's count of resident memory, reset between steps), in megabytes; the picture
// decoded is 128 MB. Usage: bench_picture_memory_bench (no Google Benchmark timing: the figures
// are memory, printed once).
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_device.h"
#include "core/drawing/AlphaImage.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/gdi.h"
#include "platform/draw/imaging.h"
#include "platform/nvimg/cx_image.h"

namespace {

constexpr int kWidth = 8192, kHeight = 4096;
const char16_t kPicture[] = u"\\large.png";

long long ResidentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name = std::string(field) + ":";
  while (std::getline(status, line)) {
    long long kib = -1;
    if (line.rfind(name, 0) == 0) {
      (void)ScanWholeNumber(line.c_str() + name.size(), 0, 1LL << 40, &kib);
      return kib;
    }
  }
  return -1;
}

// The step's peak above the memory held before it, in megabytes.
void Measure(const char* what, const std::function<bool()>& step) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before = ResidentKiB("VmRSS");
  const bool ok = step();
  const long long peak = ResidentKiB("VmHWM");
  std::printf("%-58s %6.0f MB%s\n", what, (double)(peak - before) / 1024.0, ok ? "" : "  (failed)");
}

bool MakePicture() {
  CxImage image;
  if (!image.Create(kWidth, kHeight, 24) || !image.FloodFill(0, 0, RGB(46, 139, 87))) return false;
  return image.Save(kPicture, CXIMAGE_FORMAT_PNG);
}

}  // namespace

int main(int argc, char** argv) {
  nvbench::MakeTemporaryDevice(argc, argv);
  if (!MakePicture()) {
    std::fprintf(stderr, "the picture could not be made\n");
    return 1;
  }
  HDC screen = GetDC(nullptr);
  Measure("image library: decode", [] {
    CxImage image;
    return image.Load(kPicture);
  });
  Measure("image library: decode, draw onto a frame of its size", [screen] {
    CxImage image;
    if (!image.Load(kPicture)) return false;
    HDC frame = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(frame, bitmap);
    const bool ok = image.Blt(frame, 0, 0);
    SelectObject(frame, old);
    DeleteObject(bitmap);
    DeleteDC(frame);
    return ok;
  });
  Measure("image library: decode, thumbnail of 32, icon of 40", [] {
    CxImage image, thumbnail, icon;
    return image.Load(kPicture) && image.Resample(32, 32, 0, &thumbnail) &&
           image.Crop(100, 100, 140, 140, &icon);
  });
  Measure("image library: decode, resize to 1024 wide", [] {
    CxImage image;
    return image.Load(kPicture) && image.Resample(1024, 512, 0);
  });
  InitImagingFactory();
  Measure("imaging API: decode into a picture's planes", [] {
    CAlphaImage picture;
    return SUCCEEDED(picture.LoadFile(kPicture));
  });
  Measure("imaging API: decode, draw at 240 x 120", [screen] {
    IImage* image = nullptr;
    if (FAILED(GetImagingFactory()->CreateImageFromFile(kPicture, &image))) return false;
    RECT box{0, 0, 240, 120};
    const bool ok = SUCCEEDED(image->Draw(screen, &box, nullptr));
    image->Release();
    return ok;
  });
  ReleaseImagingFactory();
  ReleaseDC(nullptr, screen);
  return 0;
}
