// The graphics resource libraries the build ships (NVResQVGA.dll and NVResVGA.dll): every
// picture the suite asks for by number is there, of the kind it is read as, at its size for the
// library's screen, and has something drawn in it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/draw/gdi.h"
#include "platform/draw/imaging.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// How the suite draws a picture, and so what its background must be.
enum class Look {
  kAlpha,   // a PNG drawn with its alpha channel: a transparent background around the drawing
  kOpaque,  // a picture without transparency (buttons, maps)
  kKeyed,   // a bitmap drawn with TransparentImage: the background is the key colour
};

struct Picture {
  int number;
  bool png;  // a PNG image; otherwise a bitmap
  int width, height;  // at 96 DPI; the high-resolution library holds twice the size
  Look look;
  COLORREF key;  // for keyed bitmaps
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kMenuKey = 0xC6CFDE;  // the file picker's menu-bar buttons

// The table of data/art/README.md.
const Picture kPictures[] = {
    {101, false, 160, 48, Look::kKeyed, kRed},     // installer banner
    {102, true, 16, 16, Look::kAlpha, 0},          // pressure
    {104, true, 16, 16, Look::kAlpha, 0},          // visibility
    {105, true, 16, 16, Look::kAlpha, 0},          // humidity and dew point
    {107, true, 16, 16, Look::kAlpha, 0},          // temperature
    {108, false, 24, 24, Look::kOpaque, 0},        // zoom in, the library's self-test
    {109, false, 24, 24, Look::kOpaque, 0},        // zoom out
    {110, false, 24, 24, Look::kOpaque, 0},        // turn the map image
    {110, true, 16, 16, Look::kAlpha, 0},          // reload the skin
    {111, false, 100, 20, Look::kOpaque, 0},       // animation control, stopped
    {112, false, 100, 20, Look::kOpaque, 0},       // animation control, playing
    {113, false, 10, 10, Look::kKeyed, kRed},      // thumbnail strip back
    {114, false, 10, 10, Look::kKeyed, kRed},      // thumbnail strip forward
    {115, true, 16, 16, Look::kAlpha, 0},          // earthquake panel
    {117, true, 32, 32, Look::kAlpha, 0},          // light wind
    {118, true, 32, 32, Look::kAlpha, 0},          // moderate wind
    {119, true, 32, 32, Look::kAlpha, 0},          // strong wind
    {120, true, 32, 32, Look::kAlpha, 0},          // compass
    {121, true, 16, 16, Look::kAlpha, 0},          // earthquakes
    {122, true, 16, 16, Look::kAlpha, 0},          // skin view
    {123, true, 16, 16, Look::kAlpha, 0},          // METAR stations
    {124, true, 16, 16, Look::kAlpha, 0},          // forecast
    {125, true, 16, 16, Look::kAlpha, 0},          // forecasts of all locations
    {126, true, 16, 16, Look::kAlpha, 0},          // maps
    {127, true, 16, 16, Look::kAlpha, 0},          // map overview
    {130, false, 20, 20, Look::kKeyed, kGreen},    // up one folder
    {131, false, 32, 16, Look::kKeyed, kMenuKey},  // cancel and accept
    {132, true, 16, 16, Look::kAlpha, 0},          // home
    {133, true, 48, 48, Look::kAlpha, 0},          // start-up banner picture
    {133, false, 48, 48, Look::kKeyed, kRed},      // about screen logo
    {141, true, 16, 16, Look::kAlpha, 0},          // previous and next location
    {150, true, 16, 16, Look::kAlpha, 0},          // data up to date
    {152, true, 16, 16, Look::kAlpha, 0},          // data out of date
    {153, true, 16, 16, Look::kAlpha, 0},          // refresh, updating
    {160, true, 16, 16, Look::kAlpha, 0},          // clock and time zones
    {161, true, 16, 16, Look::kAlpha, 0},          // alert
    {200, true, 400, 323, Look::kOpaque, 0},       // world map
    {201, true, 400, 274, Look::kOpaque, 0},       // second world map
    {300, true, 136, 36, Look::kOpaque, 0},        // the sun's day
    {400, false, 256, 32, Look::kKeyed, kGreen},   // option categories
};

struct Library {
  const char* file;
  int scale;
};
const Library kLibraries[] = {{"NVResQVGA.dll", 1}, {"NVResVGA.dll", 2}};

std::u16string DevicePath(const char* file) {
  return u"\\program files\\quelmor\\nimbova\\" + nvtext::FromUtf8(file);
}

HMODULE InstallAndLoad(const char* file) {
  std::string built = nvtest::BuildDir() + "/data/" + file;
  EXPECT_TRUE(std::filesystem::exists(built)) << built;
  EXPECT_TRUE(nvtest::InstallIntoDevice(built, DevicePath(file))) << file;
  return LoadLibraryW(DevicePath(file).c_str());
}

// What a picture's pixels hold: how many there are, and how many belong to the background.
struct Census {
  int total = 0;
  int background = 0;
  int drawn() const { return total - background; }
};

struct Com {
  Com() { CoInitializeEx(nullptr, 0); }
  ~Com() { CoUninitialize(); }
};

// Decodes a PNG item through the imaging factory; the background is what is fully transparent.
void CheckPng(HMODULE lib, const Picture& p, int scale, Census* census) {
  HRSRC res = FindResourceW(lib, MAKEINTRESOURCEW(p.number), RT_RCDATA);
  ASSERT_NE(res, nullptr) << "no image item";
  const void* bytes = LockResource(LoadResource(lib, res));
  DWORD size = SizeofResource(lib, res);
  ASSERT_NE(bytes, nullptr);
  ASSERT_GT(size, 8u);
  ASSERT_EQ(memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0) << "not a PNG";

  IImagingFactory* f = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IImagingFactory, reinterpret_cast<void**>(&f)),
            S_OK);
  IImage* img = nullptr;
  ASSERT_EQ(f->CreateImageFromBuffer(bytes, size, BufferDisposalFlagNone, &img), S_OK);
  ImageInfo info{};
  ASSERT_EQ(img->GetImageInfo(&info), S_OK);
  EXPECT_EQ((int)info.Width, p.width * scale);
  EXPECT_EQ((int)info.Height, p.height * scale);
  IBitmapImage* bm = nullptr;
  ASSERT_EQ(f->CreateBitmapFromImage(img, 0, 0, PixelFormat32bppARGB, InterpolationHintDefault, &bm),
            S_OK);
  BitmapData data{};
  RECT all{0, 0, (LONG)info.Width, (LONG)info.Height};
  ASSERT_EQ(bm->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
  for (UINT y = 0; y < info.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(data.Scan0) + (size_t)y * data.Stride;
    for (UINT x = 0; x < info.Width; ++x) {
      ++census->total;
      if (row[4 * x + 3] == 0) ++census->background;
    }
  }
  bm->UnlockBits(&data);
  bm->Release();
  img->Release();
  f->Release();
}

// Loads a bitmap item as the suite does; the background is the key colour of a keyed bitmap,
// or the colour of the top-left corner of an opaque one.
void CheckBitmap(HMODULE lib, const Picture& p, int scale, Census* census) {
  HBITMAP bm = LoadBitmapW(lib, MAKEINTRESOURCEW(p.number));
  ASSERT_NE(bm, nullptr) << "no bitmap item, or it does not decode";
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bm, sizeof info, &info), (int)sizeof info);
  EXPECT_EQ(info.bmWidth, p.width * scale);
  EXPECT_EQ(info.bmHeight, p.height * scale);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  COLORREF background = p.look == Look::kKeyed ? p.key : GetPixel(dc, 0, 0);
  for (int y = 0; y < info.bmHeight; ++y) {
    for (int x = 0; x < info.bmWidth; ++x) {
      ++census->total;
      if (GetPixel(dc, x, y) == background) ++census->background;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(Artwork, EveryPictureIsThereAtItsSize) {
  Com com;
  for (const Library& l : kLibraries) {
    HMODULE lib = InstallAndLoad(l.file);
    ASSERT_NE(lib, nullptr) << l.file;
    for (const Picture& p : kPictures) {
      SCOPED_TRACE(std::string(l.file) + ": " + (p.png ? "image " : "bitmap ") +
                   std::to_string(p.number));
      Census c;
      if (p.png) {
        CheckPng(lib, p, l.scale, &c);
      } else {
        CheckBitmap(lib, p, l.scale, &c);
      }
      if (HasFatalFailure()) return;
      // Not empty: a good part of the picture is drawn ...
      EXPECT_GE(c.drawn() * 10, c.total) << c.drawn() << " of " << c.total << " pixels drawn";
      // ... and what the suite draws around it is left clear.
      if (p.look != Look::kOpaque) {
        EXPECT_GT(c.background, 0) << "no transparent background";
      }
    }
    EXPECT_TRUE(FreeLibrary(lib));
  }
}

// The graphics library's self-test draws bitmap 108 with red as the transparent colour onto a
// memory DC; both libraries pass it, and the zoom-in face shows through.
TEST(Artwork, LibrariesPassTheSelfTest) {
  for (const Library& l : kLibraries) {
    SCOPED_TRACE(l.file);
    HMODULE lib = InstallAndLoad(l.file);
    ASSERT_NE(lib, nullptr);
    HBITMAP bm = LoadBitmapW(lib, MAKEINTRESOURCEW(108));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bm, sizeof info, &info), (int)sizeof info);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, nullptr);
    ASSERT_NE(target, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    EXPECT_TRUE(TransparentImage(dc, 0, 0, info.bmWidth, info.bmHeight, bm, 0, 0, info.bmWidth,
                                 info.bmHeight, kRed));
    EXPECT_NE(GetPixel(dc, info.bmWidth / 2, info.bmHeight / 2), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(bm);
    EXPECT_TRUE(FreeLibrary(lib));
  }
}

}  // namespace
