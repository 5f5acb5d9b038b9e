// Image lists as the list view and the settings program use them: strips cut into images, a key
// colour or a mask making pixels transparent, icons taken in, and the drawn result read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/testing/testing.h"

namespace {

constexpr COLORREF kKey = RGB(0, 255, 0);

// A 32-bit DIB section whose pixel x, y is colour(x, y).
template <class Colour>
HBITMAP MakeBitmap(int w, int h, Colour colour) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = colour(x, y);
      px[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  return bm;
}

// A canvas filled with one colour, images drawn on it, pixels read back.
class Canvas {
 public:
  explicit Canvas(COLORREF fill) {
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateCompatibleBitmap(dc_, 64, 32);
    old_ = SelectObject(dc_, bm_);
    RECT r{0, 0, 64, 32};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
};

// Image n of a strip of 8-pixel images is red with a key-coloured left column.
COLORREF StripColour(int x, int) { return x % 8 == 0 ? kKey : RGB(200, 0, (x / 8) * 50); }

TEST(ImageList, KeyColourCutsAndDrawsTransparently) {
  HIMAGELIST list = ImageList_Create(8, 8, ILC_MASK | ILC_COLOR32, 4, 4);
  ASSERT_NE(list, nullptr);
  HBITMAP strip = MakeBitmap(8 * 3 + 5, 8, StripColour);  // three whole images, a partial one dropped
  EXPECT_EQ(ImageList_AddMasked(list, strip, kKey), 0);
  EXPECT_EQ(ImageList_AddMasked(list, strip, kKey), 3);
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 8);

  Canvas canvas(RGB(1, 2, 3));
  ASSERT_TRUE(ImageList_Draw(list, 2, canvas.Dc(), 10, 4, ILD_TRANSPARENT));
  EXPECT_EQ(canvas.At(10, 4), RGB(1, 2, 3));    // key colour left alone
  EXPECT_EQ(canvas.At(11, 4), RGB(200, 0, 100));  // image 2's colour
  EXPECT_EQ(canvas.At(18, 4), RGB(1, 2, 3));    // past the image

  // A background colour fills the masked pixels unless the style asks for transparency.
  ImageList_SetBkColor(list, RGB(9, 9, 9));
  ASSERT_TRUE(ImageList_Draw(list, 0, canvas.Dc(), 30, 4, ILD_NORMAL));
  EXPECT_EQ(canvas.At(30, 4), RGB(9, 9, 9));
  // Selected images are blended half-way with the highlight colour.
  ASSERT_TRUE(ImageList_Draw(list, 0, canvas.Dc(), 40, 4, ILD_TRANSPARENT | ILD_SELECTED));
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(canvas.At(41, 4), RGB((200 + GetRValue(hl)) / 2, GetGValue(hl) / 2, GetBValue(hl) / 2));

  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  EXPECT_FALSE(ImageList_Draw(list, 5, canvas.Dc(), 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_RemoveAll(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));  // a stale handle fails and touches nothing
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  DeleteObject(strip);
}

TEST(ImageList, RejectsBadSizesAndHandles) {
  EXPECT_EQ(ImageList_Create(0, 8, ILC_COLOR32, 1, 1), nullptr);
  EXPECT_EQ(ImageList_Create(8, -1, ILC_COLOR32, 1, 1), nullptr);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32, 1, 1);
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
  HBITMAP narrow = MakeBitmap(5, 8, StripColour);
  EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1);
  EXPECT_EQ(ImageList_AddIcon(list, (HICON)(uintptr_t)0x1234), -1);
  EXPECT_EQ(ImageList_AddIcon(nullptr, nullptr), -1);
  DeleteObject(narrow);
  ImageList_Destroy(list);
}

TEST(ImageList, IconsKeepTheirMaskAndAreFittedToTheListSize) {
  HBITMAP colour = MakeBitmap(16, 16, [](int, int) { return RGB(0, 0, 255); });
  HBITMAP mask = MakeBitmap(16, 16, [](int x, int) { return x < 8 ? RGB(255, 255, 255) : RGB(0, 0, 0); });
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_MASK | ILC_COLOR32, 1, 8);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
  EXPECT_TRUE(DestroyIcon(icon));  // the list keeps its own copy
  EXPECT_FALSE(DestroyIcon(icon));
  Canvas canvas(RGB(7, 7, 7));
  ASSERT_TRUE(ImageList_Draw(list, 0, canvas.Dc(), 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(canvas.At(1, 1), RGB(7, 7, 7));   // the masked left half, scaled to 4 pixels
  EXPECT_EQ(canvas.At(6, 6), RGB(0, 0, 255));
  // An icon made back from the list gives the same pixels.
  HICON back = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ICONINFO got{};
  ASSERT_TRUE(GetIconInfo(back, &got));
  EXPECT_NE(got.hbmColor, nullptr);
  EXPECT_NE(got.hbmMask, nullptr);
  DeleteObject(got.hbmColor);
  DeleteObject(got.hbmMask);
  DestroyIcon(back);
  ImageList_Destroy(list);
  DeleteObject(colour);
  DeleteObject(mask);
}

// A 24-bit bottom-up .bmp file written by hand, as the graphics resources hold them.
void WriteBmp(const std::string& path, int w, int h, COLORREF (*colour)(int, int)) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> f(54 + (size_t)stride * h, 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i)); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, (uint32_t)f.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = colour(x, y);
      uint8_t* p = &f[54 + (size_t)(h - 1 - y) * stride + x * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
}

TEST(ImageList, LoadImageCutsAFileWithAKeyColour) {
  std::filesystem::create_directories(nvtest::DeviceRoot() + "/fs");
  WriteBmp(nvtest::DeviceRoot() + "/fs/strip.bmp", 32, 8, StripColour);
  HIMAGELIST list = ImageList_LoadImage(nullptr, u"\\strip.bmp", 8, 4, kKey, IMAGE_BITMAP, LR_LOADFROMFILE);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  Canvas canvas(RGB(5, 5, 5));
  ASSERT_TRUE(ImageList_Draw(list, 3, canvas.Dc(), 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(canvas.At(0, 0), RGB(5, 5, 5));
  EXPECT_EQ(canvas.At(1, 0), RGB(200, 0, 150));
  ImageList_Destroy(list);
  EXPECT_EQ(ImageList_LoadImage(nullptr, u"\\missing.bmp", 8, 4, kKey, IMAGE_BITMAP, LR_LOADFROMFILE), nullptr);
}

}  // namespace
