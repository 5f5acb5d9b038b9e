// Device contexts, bitmaps and the exact operations (fills, blits, blending, gradients, clipping,
// lines) checked pixel by pixel; shapes by pixel statistics; recording; bitmaps from resource
// libraries and files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/buffer_alloc.h"
#include "platform/device/device.h"
#include "platform/draw/gdi.h"
#include "platform/draw/recording.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/resource/bundle_format.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
  return std::string(NV_TEST_DATA_DIR) + "/fixtures/" + name;
}

// Binary mode keeps every byte as it lies on disk, which the bitmap fixtures need. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies a host file into the device's file system.
void Install(const std::string& host, const std::u16string& device) {
  // The device path is turned into its host path first. The directories above it are made next,
  // because copy_file does not create them, and an existing copy is replaced so that a repeated
  // run starts from the fixture again.
  std::string to = nvfs::MapPath(device.c_str());
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(host, to, fs::copy_options::overwrite_existing);
}

// A memory DC drawing on a 32-bit top-down DIB section whose pixels the test reads directly.
struct Canvas {
  // The canvas owns dc and bm. The pixels at bits belong to bm, so the pointer is good only as
  // long as the bitmap lives; old is the bitmap the DC held at first, kept so that it can be put
  // back.
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w = 0, h = 0;

  // The negative height asks for a top-down bitmap, and 32-bit rows need no padding, so pixel x, y
  // is simply bits[y * w + x]. The check is an EXPECT because the ASSERT macros return from the
  // function, which a constructor does not allow.
  Canvas(int width, int height, uint32_t fill = 0) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    EXPECT_NE(bm, nullptr);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bm);
    // The fill is written as a whole 32-bit word, fourth byte included, so a test that compares
    // at() instead of rgb() sees that byte too.
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
  }
  // The order matters: a bitmap that is still selected cannot be deleted, so the first one goes
  // back into the DC before bm is deleted.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // at() gives the whole word for reading and writing and does no bounds check; rgb() drops the
  // fourth byte, for operations where only the colour counts.
  uint32_t& at(int x, int y) { return bits[y * w + x]; }
  uint32_t rgb(int x, int y) { return at(x, y) & 0xFFFFFF; }
  // Pixels of the colour (0x00RRGGBB) and their bounding box.
  int Count(uint32_t color, RECT* box = nullptr) {
    int n = 0;
    // The box starts inside out, so the first match sets all four sides. Right and bottom are
    // exclusive: a single match at 2,3 gives {2,3,3,4}. With no match the box stays {w,h,-1,-1}.
    RECT b{w, h, -1, -1};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (rgb(x, y) != color) continue;
        ++n;
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
    }
    if (box) *box = b;
    return n;
  }
  // The picture as rows of characters, one per pixel, by a colour legend.
  std::string Picture(const std::map<uint32_t, char>& legend, RECT r) {
    // A colour missing from the legend becomes '?', so an unexpected pixel shows up in the failure
    // text at its place. The right and bottom of r are exclusive, and each row ends with a
    // newline, the last one too.
    std::string s;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        auto it = legend.find(rgb(x, y));
        s.push_back(it == legend.end() ? '?' : it->second);
      }
      s.push_back('\n');
    }
    return s;
  }
};

// These are pixel values as they lie in memory, 0x00RRGGBB. A COLORREF has red in the low byte, so
// kRed is 0xFF0000 while RGB(255, 0, 0) is 0x0000FF; the two kinds must not be mixed in a
// comparison.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The exact nearest integer of x / 255 (never a tie).
uint32_t Round255(uint32_t x) { return (2 * x + 255) / 510; }

// Checks both directions of sharing: what GDI draws appears in the bits, and what is written to
// the bits appears through GetPixel.
TEST(Gdi, DibSectionBitsAreTheDrawingSurface) {
  Canvas c(4, 3);
  RECT r{1, 1, 3, 2};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_NE(FillRect(c.dc, &r, red), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // FillRect leaves out the right and bottom edges, so {1,1,3,2} covers just the pixels 1,1
      // and 2,1. The comparison uses at(), so it also requires the fourth byte to be 0.
      bool in = x >= 1 && x < 3 && y == 1;
      EXPECT_EQ(c.at(x, y), in ? kRed : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(255, 0, 0));
  // The program's own writes are seen by the next call.
  c.at(0, 2) = 0x00123456;
  EXPECT_EQ(GetPixel(c.dc, 0, 2), RGB(0x12, 0x34, 0x56));
  // Column 4 is one past the last of a bitmap 4 wide.
  EXPECT_EQ(GetPixel(c.dc, 4, 0), CLR_INVALID);
  BITMAP b{};
  EXPECT_EQ(GetObjectW(c.bm, sizeof b, &b), (int)sizeof b);
  EXPECT_EQ(b.bmWidth, 4);
  EXPECT_EQ(b.bmHeight, 3);
  EXPECT_EQ(b.bmWidthBytes, 16);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(b.bmBits, c.bits);
  // With no buffer, GetObjectW gives the size that a buffer would need.
  EXPECT_EQ(GetObjectW(c.bm, 0, nullptr), (int)sizeof(BITMAP));
  DeleteObject(red);
}

// Reads pixel x, y of a DIB of any layout, as 0x00RRGGBB.
uint32_t DibPixel(const uint8_t* bits, int bpp, bool topDown, int w, int h, const RGBQUAD* pal,
                  int x, int y) {
  // Rows of a DIB are padded to a multiple of 4 bytes. With w = 5, 24 bits give (120 + 31) / 32 =
  // 4 words, 16 bytes for 15 used; 1 bit gives one word, 4 bytes.
  int stride = ((w * bpp + 31) / 32) * 4;
  // A bottom-up DIB stores its last row first, so row y lies h - 1 - y strides from the start.
  const uint8_t* row = bits + (topDown ? y : h - 1 - y) * stride;
  auto fromPal = [&](int i) {
    return ((uint32_t)pal[i].rgbRed << 16) | ((uint32_t)pal[i].rgbGreen << 8) | pal[i].rgbBlue;
  };
  switch (bpp) {
    case 32:
      return (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
    case 24:
      return (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    case 16: {
      // 16 bits here means 5 bits per channel with red highest and the top bit unused. The lambda
      // widens to 8 bits with rounding: 31 becomes 7920 / 31 = 255, and 16 becomes 4095 / 31 =
      // 132.
      uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      auto s = [](uint32_t c) { return (c * 255 + 15) / 31; };
      return (s((v >> 10) & 31) << 16) | (s((v >> 5) & 31) << 8) | s(v & 31);
    }
    case 8:
      return fromPal(row[x]);
    case 4:
      // The left pixel of each pair is in the high four bits, so an even x is shifted down by 4.
      // The 1-bit case likewise starts from the top bit of each byte.
      return fromPal((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case 1:
      return fromPal((row[x / 8] >> (7 - x % 8)) & 1);
  }
  // A depth not handled above gives a value with a nonzero top byte, which no expected 0x00RRGGBB
  // colour can equal, so the comparison fails visibly.
  return 0xDEADBEEF;
}

// Draws through GDI and decodes the raw bits with DibPixel, so stride, row order, bit order and
// palette lookup are checked without relying on GetPixel alone.
TEST(Gdi, DibSectionsOfEveryDepthAndDirection) {
  struct Case {
    int bpp;
    bool topDown;
  } cases[] = {{1, false}, {4, true}, {8, false}, {16, true}, {24, false}, {24, true}, {32, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE("bpp " + std::to_string(k.bpp) + (k.topDown ? " top-down" : " bottom-up"));
    const int w = 5, h = 3;
    // BITMAPINFO declares room for one colour only, so the buffer is sized for the header and a
    // full table of 256. The vector zeroes it, which leaves the unset palette entries black.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = w;
    bi->bmiHeader.biHeight = k.topDown ? -h : h;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = (WORD)k.bpp;
    RGBQUAD* pal = bi->bmiColors;
    if (k.bpp <= 8) {
      // RGBQUAD lists blue, green, red and then a reserved byte, which is why {0, 0, 255, 0} is
      // red.
      pal[0] = RGBQUAD{0, 0, 0, 0};
      pal[1] = RGBQUAD{255, 255, 255, 0};
      pal[2] = RGBQUAD{0, 0, 255, 0};  // red
    }
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    auto* bits = static_cast<uint8_t*>(p);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // A 1-bit bitmap has just the first two palette entries, black and white, so red has no exact
    // match there and white is painted instead.
    COLORREF paint = k.bpp == 1 ? RGB(255, 255, 255) : RGB(255, 0, 0);
    uint32_t want = k.bpp == 1 ? kWhite : kRed;
    HBRUSH brush = CreateSolidBrush(paint);
    RECT r{0, 0, 2, 1};
    FillRect(dc, &r, brush);
    SetPixel(dc, 4, 2, paint);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The marks are in the first row and in the last pixel of the last row, so a flipped row
        // order or a wrong stride puts them in the wrong place.
        bool on = (y == 0 && x < 2) || (x == 4 && y == 2);
        EXPECT_EQ(DibPixel(bits, k.bpp, k.topDown, w, h, pal, x, y), on ? want : 0u)
            << x << "," << y;
      }
    }
    // A change the program makes in the bits is what the next drawing call starts from.
    int stride = ((w * k.bpp + 31) / 32) * 4;
    std::memset(bits + (k.topDown ? 2 : 0) * stride, 0, (size_t)stride);  // the bottom row
    EXPECT_EQ(GetPixel(dc, 4, 2), RGB(0, 0, 0));
    // Only the bottom row was cleared. The first row must still show the earlier fill, so the
    // outside change is taken in without losing what was drawn before.
    EXPECT_EQ(GetPixel(dc, 1, 0), paint);
    SelectObject(dc, old);
    DeleteObject(brush);
    EXPECT_TRUE(DeleteObject(bm));
    DeleteDC(dc);
  }
}

// Walks through handle lifetimes: which objects can be selected, deleted or released, in what
// state, and which error a refusal leaves behind.
TEST(Gdi, ObjectRulesAndFailures) {
  HDC dc = CreateCompatibleDC(nullptr);
  HDC other = CreateCompatibleDC(dc);
  ASSERT_NE(dc, nullptr);
  // Zero sizes give a 1 x 1 bitmap; bad and huge sizes fail.
  HBITMAP one = CreateCompatibleBitmap(dc, 0, 5);
  BITMAP b{};
  ASSERT_TRUE(GetObjectW(one, sizeof b, &b));
  EXPECT_EQ(b.bmWidth, 1);
  EXPECT_EQ(b.bmHeight, 1);
  // A compatible bitmap is not a DIB section, so it reports no address for its pixels.
  EXPECT_EQ(b.bmBits, nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, -1, 5), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // This is 10,000,000,000 pixels, a count that does not even fit in 32 bits. The failure must be
  // reported as lack of memory, unlike the negative width above, which is a bad parameter.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 100000), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  // A bitmap lives in one DC at a time and cannot be deleted while it is selected.
  HBITMAP bm = CreateCompatibleBitmap(dc, 8, 8);
  HGDIOBJ first = SelectObject(dc, bm);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), (HGDIOBJ)bm);
  // The bitmap is still selected in dc, so the second DC refuses it. Once dc has its first bitmap
  // back, the deletion that failed here succeeds.
  EXPECT_EQ(SelectObject(other, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(SelectObject(dc, first), (HGDIOBJ)bm);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // A pen deleted while selected keeps working until it is replaced.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
  // Unlike a selected bitmap, a selected pen accepts deletion at once; the line drawn next must
  // still work with it.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(MoveToEx(dc, 0, 0, nullptr));
  EXPECT_TRUE(LineTo(dc, 1, 0));
  SelectObject(dc, oldPen);
  // Stock objects are never deleted.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  LOGBRUSH lb{};
  // Deleting a stock object reports success but does nothing, so the brush can still be described
  // afterwards.
  EXPECT_EQ(GetObjectW(GetStockObject(WHITE_BRUSH), sizeof lb, &lb), (int)sizeof lb);
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  // Fonts describe themselves.
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = 700;
  std::u16string face = u"Tahoma";
  // The copy brings no terminating zero; the zeroed structure supplies it, and reading
  // back.lfFaceName as a string depends on that.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), (int)sizeof back);
  EXPECT_EQ(back.lfHeight, -11);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(std::u16string(back.lfFaceName), face);
  // A buffer too small for a LOGFONTW gets nothing, and the result is 0.
  EXPECT_EQ(GetObjectW(font, 4, &back), 0);
  DeleteObject(font);
  // A screen DC is released, not deleted; a memory DC is not released.
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(screen));
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  // The handle is dead by now, so a setter gives CLR_INVALID where it would otherwise give the
  // former colour.
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  DeleteObject(one);
}

// A bitmap whose pixels cannot be had (its size is a program's or a picture's) fails with
// ERROR_NOT_ENOUGH_MEMORY and leaves nothing behind; the next one that can be had is made.
TEST(Gdi, BitmapsWhosePixelsCannotBeHadFail) {
  // The DC is made before allocations are set to fail, so that only the bitmap calls meet the
  // fault.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;  // not the native layout: a working copy is needed as well
  // The checks up to the point where the fault is switched off are EXPECTs: an ASSERT would leave
  // the test early with the fault still on. The last error is cleared before each call, so the
  // code read afterwards comes from that call.
  nvbase::SetBufferAllocationFault(true);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 8, 8), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  void* bits = nullptr;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  nvbase::SetBufferAllocationFault(false);
  HBITMAP made = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(bits, nullptr);
  DeleteObject(made);
  DeleteDC(dc);
}

TEST(Gdi, DeviceCapsOfMemoryDcsFollowTheScreen) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // Only the vertical value is written, so the horizontal one must stay at 96. It is stored before
  // any of the DCs is made.
  DWORD dpi = 192;
  RegSetValueExW(key, u"DpiY", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  RegCloseKey(key);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HDC plain = CreateCompatibleDC(nullptr);
  // The three DCs come from the screen, from a screen DC and from no DC at all; each must report
  // the same values.
  for (HDC dc : {screen, mem, plain}) {
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 192);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  }
  DeleteDC(mem);
  DeleteDC(plain);
  ReleaseDC(nullptr, screen);
}

TEST(Gdi, BitBltCopiesClipsAndAppliesRops) {
  Canvas src(4, 4), dst(6, 6, 0x00404040);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.at(x, y) = (uint32_t)(0x10 * x + y) | 0xAB000000u;
  // Copies the four bytes of each pixel; what falls outside the destination is cut.
  ASSERT_TRUE(BitBlt(dst.dc, 3, 3, 4, 4, src.dc, 0, 0, SRCCOPY));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The 4 x 4 block placed at 3,3 would reach column and row 6, so its last column and row
      // fall off the 6 x 6 canvas. The 0xAB in the fourth byte shows that SRCCOPY carries that
      // byte along.
      uint32_t want = x >= 3 && y >= 3 ? ((0x10 * (x - 3) + (y - 3)) | 0xAB000000u) : 0x00404040u;
      EXPECT_EQ(dst.at(x, y), want) << x << "," << y;
    }
  }
  // Source pixels outside the source leave the destination alone.
  Canvas d2(3, 1, 0x00777777);
  // Starting at source column 2, only columns 2 and 3 exist. The third destination pixel has no
  // source and keeps its 0x777777.
  ASSERT_TRUE(BitBlt(d2.dc, 0, 0, 3, 1, src.dc, 2, 0, SRCCOPY));
  EXPECT_EQ(d2.rgb(0, 0), 0x20u);
  EXPECT_EQ(d2.rgb(1, 0), 0x30u);
  EXPECT_EQ(d2.rgb(2, 0), 0x777777u);

  // The values follow bit by bit from the three inputs. SRCERASE is s & ~d: 0x0F0F0F & 0xFF00CC =
  // 0x0F000C. PATINVERT is brush ^ d: 0x123456 ^ 0x00FF33 = 0x12CB65. MERGECOPY is s & brush =
  // 0x020406.
  struct Rop {
    DWORD rop;
    uint32_t want;  // for s = 0x0F0F0F, d = 0x00FF33, brush 0x123456
  } rops[] = {
      {SRCPAINT, 0x0FFF3F},  {SRCAND, 0x000F03},    {SRCINVERT, 0x0FF03C}, {NOTSRCCOPY, 0xF0F0F0},
      {PATCOPY, 0x123456},   {PATINVERT, 0x12CB65}, {DSTINVERT, 0xFF00CC}, {BLACKNESS, 0x000000},
      {WHITENESS, 0xFFFFFF}, {SRCERASE, 0x0F000C},  {MERGECOPY, 0x020406},
  };
  Canvas s1(1, 1, 0x0F0F0F), d1(1, 1);
  HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  HGDIOBJ oldBrush = SelectObject(d1.dc, brush);
  for (const Rop& r : rops) {
    // Each operation overwrites the pixel, so the destination is set anew for every case.
    d1.at(0, 0) = 0x00FF33;
    ASSERT_TRUE(BitBlt(d1.dc, 0, 0, 1, 1, s1.dc, 0, 0, r.rop));
    EXPECT_EQ(d1.rgb(0, 0), r.want) << std::hex << r.rop;
  }
  SelectObject(d1.dc, oldBrush);
  DeleteObject(brush);

  // A DC copied onto itself, overlapping: the picture moves whole.
  Canvas row(6, 1);
  for (int x = 0; x < 6; ++x) row.at(x, 0) = (uint32_t)x + 1;
  // The row 1,2,3,4,5,6 becomes 1,1,2,3,4,5. A plain copy from left to right would read pixels it
  // had just written and spread the first 1 over the whole row.
  ASSERT_TRUE(BitBlt(row.dc, 1, 0, 5, 1, row.dc, 0, 0, SRCCOPY));
  for (int x = 1; x < 6; ++x) EXPECT_EQ(row.at(x, 0), (uint32_t)x);
}

TEST(Gdi, StretchBltTakesNearestPixelsOrAverages) {
  Canvas src(2, 2), dst(4, 4);
  src.at(0, 0) = 1;
  src.at(1, 0) = 2;
  src.at(0, 1) = 3;
  src.at(1, 1) = 4;
  // Each source pixel becomes a 2 x 2 block: destination 3,2 comes from source 1,1, and the
  // formula gives 1 + 1 + 2 = 4.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), (uint32_t)(1 + x / 2 + 2 * (y / 2)));
  // A negative width mirrors: the destination runs from x 3 down to 0.
  ASSERT_TRUE(StretchBlt(dst.dc, 3, 0, -4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), (uint32_t)(1 + (3 - x) / 2 + 2 * (y / 2)));
  // Shrinking: the nearest pixel, or with HALFTONE the average of the four.
  Canvas big(4, 4), small(2, 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) big.at(x, y) = (uint32_t)(x % 2 ? 200 : 100) << 8;
  ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, SRCCOPY));
  // The columns alternate 100, 200, 100, 200. The first destination pixel covers columns 0 and 1
  // and its centre falls at 0.5 * 2 = 1, so column 1 with 200 is taken, not column 0.
  EXPECT_EQ(small.rgb(0, 0), 200u << 8);
  // The call returns the mode it replaces, so this also checks that a new DC starts in
  // BLACKONWHITE.
  EXPECT_EQ(SetStretchBltMode(small.dc, HALFTONE), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(small.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, SRCCOPY));
  // Each block holds two pixels of 100 and two of 200, so the average is 600 / 4 = 150.
  EXPECT_EQ(small.rgb(0, 0), 150u << 8);
  EXPECT_EQ(small.rgb(1, 1), 150u << 8);
}

TEST(Gdi, TransparentImageLeavesTheKeyColourOut) {
  Canvas src(2, 2), dst(4, 4, kBlue);
  src.at(0, 0) = kGreen;
  src.at(1, 0) = kRed;
  src.at(0, 1) = 0xAB000000u | kGreen;  // the fourth byte does not count
  src.at(1, 1) = kWhite;
  ASSERT_TRUE(TransparentImage(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, RGB(0, 255, 0)));
  EXPECT_EQ(dst.Picture({{kRed, 'R'}, {kBlue, 'B'}, {kWhite, 'W'}}, RECT{0, 0, 4, 4}),
            "BRBB\nBWBB\nBBBB\nBBBB\n");
  // From a bitmap handle, stretched to twice the size.
  SelectObject(src.dc, src.old);
  ASSERT_TRUE(TransparentImage(dst.dc, 0, 0, 4, 4, src.bm, 0, 0, 2, 2, RGB(255, 0, 0)));
  // The bitmap was taken out of its DC for the call that names it by handle. Selecting it again
  // restores the state that the Canvas destructor and the next call on src.dc expect.
  src.old = SelectObject(src.dc, src.bm);
  EXPECT_EQ(
      dst.Picture({{kRed, 'R'}, {kBlue, 'B'}, {kWhite, 'W'}, {kGreen, 'G'}}, RECT{0, 0, 4, 4}),
      "GGBB\nGGBB\nGGWW\nGGWW\n");
  // A destination of zero width is refused, not treated as nothing to do.
  EXPECT_FALSE(TransparentImage(dst.dc, 0, 0, 0, 2, src.dc, 0, 0, 2, 2, 0));
}

// Every source, destination and constant alpha byte: each channel is the exact nearest integer
// of (s * a + d * (255 - a)) / 255.
TEST(Gdi, AlphaBlendWithConstantAlphaRoundsExactlyForEveryByte) {
  // Column x stands for the source byte and row y for the destination byte. The XOR and the
  // subtraction merely reorder the values 0 to 255, so every channel meets all 65536 pairs while
  // the channels differ from each other, which would expose a swap.
  Canvas src(256, 256), dst(256, 256), orig(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      src.at(x, y) =
          ((uint32_t)x << 24) | ((uint32_t)(x ^ 0x5A) << 16) | ((uint32_t)(255 - x) << 8) | x;
      orig.at(x, y) =
          ((uint32_t)(255 - y) << 24) | ((uint32_t)y << 16) | ((uint32_t)(y ^ 0xA5) << 8) | y;
    }
  }
  int bad = 0;
  for (uint32_t a = 0; a < 256; ++a) {
    // Blending overwrites the destination, so it is restored for every alpha; expected values are
    // computed from orig, not from the blended picture.
    BitBlt(dst.dc, 0, 0, 256, 256, orig.dc, 0, 0, SRCCOPY);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, (BYTE)a, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 256, 256, src.dc, 0, 0, 256, 256, bf));
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        uint32_t s = src.at(x, y), d = orig.at(x, y), got = dst.at(x, y);
        for (int sh = 0; sh < 32; sh += 8) {
          // With s = 200, d = 100 and a = 128 the sum is 25600 + 12700 = 38300, and Round255 gives
          // 76855 / 510 = 150. The fourth byte is blended like the others, because the blend
          // function does not ask for source alpha.
          uint32_t want = Round255(((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a));
          // Millions of pixels are compared, so only the first five mismatches are printed; the
          // rest are just counted.
          if (((got >> sh) & 0xFF) != want && bad++ < 5) {
            ADD_FAILURE() << "s " << s << " d " << d << " a " << a << " shift " << sh;
          }
        }
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

// Every premultiplied source colour, source alpha and destination byte, at full constant alpha:
// min(255, s + d * (255 - A) / 255 rounded); and a constant alpha scales the source first.
TEST(Gdi, AlphaBlendWithSourceAlphaForEveryByte) {
  // The source is a single row that the blend stretches over 256 rows. Again x is the source byte
  // and y the destination byte.
  Canvas src(256, 1), dst(256, 256), orig(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) orig.at(x, y) = (uint32_t)y * 0x01010101u;
  int bad = 0;
  for (uint32_t sa : {0u, 1u, 77u, 128u, 254u, 255u}) {
    for (uint32_t ca : {255u, 128u, 3u}) {
      // Colours greater than sa are kept in although they are not properly premultiplied. They
      // reach the limit of 255: with sa = 0, ca = 255, x = 200 and y = 100 the sum is 300 and must
      // be cut to 255.
      for (int x = 0; x < 256; ++x) src.at(x, 0) = (sa << 24) | (uint32_t)x * 0x010101u;
      BitBlt(dst.dc, 0, 0, 256, 256, orig.dc, 0, 0, SRCCOPY);
      BLENDFUNCTION bf{AC_SRC_OVER, 0, (BYTE)ca, AC_SRC_ALPHA};
      ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 256, 256, src.dc, 0, 0, 256, 1, bf));
      // A is the source alpha after the constant alpha has scaled it: 128 with 128 gives 16384 /
      // 255, rounded to 64. The destination is then weighted by 255 - 64 = 191.
      uint32_t A = Round255(sa * ca);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          uint32_t got = dst.at(x, y);
          // The scaled source and the weighted destination are each rounded before they are added.
          // Rounding the sum once instead can differ by one and would fail here.
          uint32_t wantC = std::min<uint32_t>(
              255, Round255((uint32_t)x * ca) + Round255((uint32_t)y * (255 - A)));
          uint32_t wantA = std::min<uint32_t>(255, A + Round255((uint32_t)y * (255 - A)));
          if (((got & 0xFF) != wantC || (got >> 24) != wantA) && bad++ < 5) {
            ADD_FAILURE() << "c " << x << " sa " << sa << " ca " << ca << " d " << y << " got "
                          << std::hex << got;
          }
        }
      }
    }
  }
  EXPECT_EQ(bad, 0);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
  // Column 255 with a width of 2 runs past the source. AlphaBlend refuses this, while BitBlt skips
  // the pixels that do not exist.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 255, 0, 2, 1, bf));  // outside the source
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Gdi, GradientFillSteps) {
  Canvas c(8, 256);
  // Vertical, as the suite fills a rectangle from a top to a bottom colour.
  TRIVERTEX v[2] = {{0, 0, 0x1000, 0x0000, 0xFF00, 0}, {8, 256, 0xF000, 0xFF00, 0x0000, 0}};
  // The two numbers are indices into the vertex array, not coordinates.
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V));
  for (int y = 0; y < 256; ++y) {
    // Vertex channels have 16 bits; the step is interpolated over the height of 256 and the low
    // byte dropped. Red at y = 128 is 0x1000 + 0xE000 / 2 = 0x8000, so 0x80. The bottom colour
    // belongs to the edge at 256, so the last row does not quite reach it.
    auto ch = [&](int a, int b) { return (uint32_t)((a + (b - a) * y / 256) >> 8); };
    uint32_t want = (ch(0x1000, 0xF000) << 16) | (ch(0, 0xFF00) << 8) | ch(0xFF00, 0);
    ASSERT_EQ(c.rgb(0, y), want) << y;
    ASSERT_EQ(c.rgb(7, y), want) << y;
  }
  // Horizontal, the corners given the other way round: the colours follow the edges.
  Canvas h(4, 1);
  TRIVERTEX hv[2] = {{4, 1, 0xFF00, 0, 0, 0}, {0, 0, 0x0000, 0, 0, 0}};
  ASSERT_TRUE(GradientFill(h.dc, hv, 2, &gr, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(h.rgb(0, 0), 0x000000u);
  // A quarter of 0xFF00 is 0x3FC0, so the byte is 0x3F; three quarters give 0xBF40, so 0xBF. The
  // values are cut, not rounded.
  EXPECT_EQ(h.rgb(1, 0), 0x3F0000u);
  EXPECT_EQ(h.rgb(3, 0), 0xBF0000u);
  // Index 2 is past the two vertices given, so the call must fail.
  GRADIENT_RECT bad{0, 2};
  EXPECT_FALSE(GradientFill(h.dc, hv, 2, &bad, 1, GRADIENT_FILL_RECT_H));
  EXPECT_FALSE(GradientFill(h.dc, hv, 2, &gr, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(Gdi, ClippingLimitsEveryOperation) {
  Canvas c(10, 6);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 10, 6};
  EXPECT_EQ(IntersectClipRect(c.dc, 1, 1, 9, 5), SIMPLEREGION);
  // Cutting a hole from the middle leaves an area that is no longer one rectangle, hence
  // COMPLEXREGION. The clip box is the outer bounds, so the hole does not change it.
  EXPECT_EQ(ExcludeClipRect(c.dc, 4, 2, 6, 4), COMPLEXREGION);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 5);
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.Picture({{0, '.'}, {kRed, 'R'}}, all),
            "..........\n"
            ".RRRRRRRR.\n"
            ".RRR..RRR.\n"
            ".RRR..RRR.\n"
            ".RRRRRRRR.\n"
            "..........\n");
  // Clipping applies to single pixels too: 4,2 lies in the hole and 0,0 outside the outer
  // rectangle, although both are on the bitmap.
  EXPECT_EQ(GetPixel(c.dc, 4, 2), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(1, 1, 1)), CLR_INVALID);
  // A region replaces the clipping; null removes it.
  HRGN rgn = CreateRectRgn(8, 4, 20, 20);
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(c.dc, &all, blue);
  // The region starts at 8,4 and reaches beyond the 10 x 6 bitmap, so just 2 x 2 pixels can be
  // painted.
  EXPECT_EQ(c.Count(kBlue, &box), 4);
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.top, 4);
  EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
  FillRect(c.dc, &all, blue);
  EXPECT_EQ(c.Count(kBlue), 60);
  // Nothing of the bitmap lies in this rectangle, and the returned kind says that the clipping is
  // now empty.
  EXPECT_EQ(IntersectClipRect(c.dc, 20, 20, 30, 30), NULLREGION);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST(Gdi, LinesLeaveOutTheirLastPoint) {
  Canvas c(7, 5, kWhite);
  MoveToEx(c.dc, 1, 1, nullptr);
  LineTo(c.dc, 5, 1);
  POINT prev{};
  MoveToEx(c.dc, 0, 4, &prev);
  // LineTo moves the current position to its end point although it does not paint it, so the next
  // MoveToEx reports 5.
  EXPECT_EQ(prev.x, 5);
  // Drawn upwards from row 4, this paints rows 4, 3 and 2 and stops short of row 1.
  LineTo(c.dc, 0, 1);
  POINT frame[5] = {{2, 2}, {5, 2}, {5, 4}, {2, 4}, {2, 2}};
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, red);
  // Every end point is the start of the next segment and the last returns to the first, so the
  // frame has all its corners in spite of the omitted end points.
  Polyline(c.dc, frame, 5);
  SelectObject(c.dc, old);
  EXPECT_EQ(c.Picture({{kWhite, '.'}, {0, 'K'}, {kRed, 'R'}}, RECT{0, 0, 7, 5}),
            ".......\n"
            ".KKKK..\n"
            "K.RRRR.\n"
            "K.R..R.\n"
            "K.RRRR.\n");
  DeleteObject(red);
}

TEST(Gdi, RectanglesOutlineAndFill) {
  Canvas c(8, 6, kWhite);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(c.dc, blue);
  Rectangle(c.dc, 0, 0, 4, 4);
  // Without a pen the shape is one pixel smaller.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // With the pen this rectangle would cover 3 x 3 pixels; without it, 2 x 2 remain.
  Rectangle(c.dc, 5, 0, 8, 3);
  // The stock objects go in before blue is deleted at the end, so the brush is no longer in use by
  // then.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  EXPECT_EQ(c.Picture({{kWhite, '.'}, {0, 'K'}, {kBlue, 'B'}}, RECT{0, 0, 8, 6}),
            "KKKK.BB.\n"
            "KBBK.BB.\n"
            "KBBK....\n"
            "KKKK....\n"
            "........\n"
            "........\n");
  // Frames, focus rectangles and system colour brushes.
  RECT r{1, 4, 7, 6};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRect(c.dc, &r, red);
  // The rectangle is 6 wide and 2 high, so its one-pixel frame covers all 12 pixels.
  EXPECT_EQ(c.Count(kRed), 12);
  // A system colour can stand in for a brush handle as its index plus one; the one keeps index 0
  // from looking like a null handle.
  EXPECT_NE(FillRect(c.dc, &r, (HBRUSH)(uintptr_t)(COLOR_HIGHLIGHT + 1)), 0);
  EXPECT_EQ(c.Count(0x000080), 12);
  EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), RGB(128, 128, 128));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW | SYS_COLOR_INDEX_FLAG), RGB(255, 255, 255));
  FillRect(c.dc, &r, GetSysColorBrush(COLOR_WINDOW));
  std::vector<uint32_t> before(c.bits, c.bits + c.w * c.h);
  // The focus rectangle inverts pixels, so drawing it a second time takes it away. Code that
  // erases it by redrawing relies on this.
  DrawFocusRect(c.dc, &r);
  EXPECT_NE(std::vector<uint32_t>(c.bits, c.bits + c.w * c.h), before);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(std::vector<uint32_t>(c.bits, c.bits + c.w * c.h), before);
  DeleteObject(red);
  DeleteObject(blue);
}

// Curves are judged by bounds, area and symmetry with a tolerance, so the test does not tie the
// drawing code to one exact set of edge pixels.
TEST(Gdi, EllipsesRoundRectsAndPolygonsByStatistics) {
  Canvas c(40, 30, kWhite);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  SelectObject(c.dc, red);
  SelectObject(c.dc, blue);
  Ellipse(c.dc, 10, 5, 30, 25);
  RECT inked{}, filled{};
  int ring = c.Count(kBlue, &inked);
  int inside = c.Count(kRed, &filled);
  // The outline touches the box's four sides from inside; the fill lies within the outline.
  EXPECT_EQ(inked.left, 10);
  EXPECT_EQ(inked.top, 5);
  EXPECT_EQ(inked.right, 30);
  EXPECT_EQ(inked.bottom, 25);
  EXPECT_GT(filled.left, 10);
  EXPECT_LT(filled.right, 30);
  EXPECT_NEAR(ring + inside, 3.14159 * 100, 30);  // a circle of radius 10
  EXPECT_EQ(c.rgb(10, 5), kWhite);                // corners stay
  EXPECT_EQ(c.rgb(29, 24), kWhite);
  EXPECT_EQ(c.rgb(20, 15), kRed);
  // The shape is symmetric.
  for (int y = 5; y < 25; ++y)
    for (int x = 10; x < 20; ++x) EXPECT_EQ(c.rgb(x, y), c.rgb(39 - x, y)) << x << "," << y;

  Canvas rr(30, 20, kWhite);
  SelectObject(rr.dc, red);
  SelectObject(rr.dc, GetStockObject(NULL_PEN));
  RoundRect(rr.dc, 0, 0, 30, 20, 10, 10);
  int n = rr.Count(kRed, &filled);
  EXPECT_EQ(rr.rgb(0, 0), kWhite);
  EXPECT_EQ(rr.rgb(15, 0), kRed);
  EXPECT_EQ(rr.rgb(0, 10), kRed);
  // Without a pen the shape is 29 x 19 = 551 pixels. The four corners together lose a 10 x 10
  // square less a circle of radius 5, about 21.5, which leaves about 529.5.
  EXPECT_NEAR(n, 29 * 19 - (100 - 3.14159 * 25), 12);

  Canvas tri(20, 20, kWhite);
  SelectObject(tri.dc, red);
  SelectObject(tri.dc, GetStockObject(NULL_PEN));
  POINT pts[3] = {{0, 0}, {20, 0}, {0, 20}};
  Polygon(tri.dc, pts, 3);
  // The triangle is half of the 20 x 20 square, so about 200 pixels.
  EXPECT_NEAR(tri.Count(kRed), 200, 20);
  EXPECT_EQ(tri.rgb(1, 1), kRed);
  EXPECT_EQ(tri.rgb(18, 18), kWhite);

  // A dashed pen leaves gaps; in OPAQUE mode they take the background colour.
  Canvas dash(60, 3, kWhite);
  HPEN dashed = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  SelectObject(dash.dc, dashed);
  SetBkMode(dash.dc, TRANSPARENT);
  MoveToEx(dash.dc, 0, 0, nullptr);
  LineTo(dash.dc, 60, 0);
  // The first row was drawn TRANSPARENT, so its gaps stay white; only the second row has its gaps
  // painted blue.
  SetBkMode(dash.dc, OPAQUE);
  SetBkColor(dash.dc, RGB(0, 0, 255));
  MoveToEx(dash.dc, 0, 1, nullptr);
  LineTo(dash.dc, 60, 1);
  int on = dash.Count(kRed), gaps = dash.Count(kBlue);
  EXPECT_EQ(on % 2, 0);  // the same dashes on both rows
  EXPECT_GT(on / 2, 30);
  EXPECT_LT(on / 2, 60);
  // Red is counted over both rows, so on / 2 is one row's share. The blue gaps come from the
  // second row alone, and the two together must fill its 60 pixels.
  EXPECT_EQ(on / 2 + gaps, 60);
  // A wide pen covers its width, centred on the line.
  Canvas wide(10, 7, kWhite);
  HPEN three = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  SelectObject(wide.dc, three);
  MoveToEx(wide.dc, 2, 3, nullptr);
  LineTo(wide.dc, 7, 3);
  RECT wb{};
  wide.Count(0, &wb);
  // A width of 3 around row 3 covers rows 2, 3 and 4; the box's bottom is exclusive, hence 5.
  EXPECT_EQ(wb.top, 2);
  EXPECT_EQ(wb.bottom, 5);
  // The brush and pens are shared by several canvases that live until the test ends, so each DC
  // gets stock objects back before the shared ones are deleted.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  for (Canvas* k : {&rr, &tri, &dash, &wide}) {
    SelectObject(k->dc, GetStockObject(BLACK_PEN));
    SelectObject(k->dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(dashed);
  DeleteObject(three);
}

TEST(Gdi, RecordingWritesTheCallsDown) {
  Canvas c(20, 20), s(4, 4);
  nvgdi::StartRecording(c.dc);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{0, 0, 10, 10};
  FillRect(c.dc, &r, brush);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(1, 2, 3));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, pen);
  MoveToEx(c.dc, 1, 2, nullptr);
  LineTo(c.dc, 5, 2);
  BitBlt(c.dc, 1, 1, 4, 4, s.dc, 0, 0, SRCCOPY);
  TransparentImage(c.dc, 0, 0, 4, 4, s.dc, 0, 0, 4, 4, RGB(0, 255, 0));
  // Putting the old pen back is itself a recorded call. It gives the last expected line, the black
  // pen of width 1 that the DC started with.
  SelectObject(c.dc, old);
  std::vector<std::string> want = {
      "FillRect({0,0,10,10}, brush RGB(255,0,0))",
      "SetBkMode(TRANSPARENT)",
      "SetTextColor(RGB(1,2,3))",
      "SelectObject(pen PS_SOLID 2 RGB(0,0,0))",
      "MoveToEx(1,2)",
      "LineTo(5,2)",
      "BitBlt(1,1,4,4, src 0,0, SRCCOPY)",
      "TransparentImage(0,0,4,4, dc 0,0,4,4, key RGB(0,255,0))",
      "SelectObject(pen PS_SOLID 1 RGB(0,0,0))",
  };
  // The calls come back in order, with pens and brushes described by content instead of by handle.
  // Creating them draws on no DC and so leaves no line. Taking the recording empties it, as the
  // next check shows.
  EXPECT_EQ(nvgdi::TakeRecording(c.dc), want);
  EXPECT_TRUE(nvgdi::TakeRecording(c.dc).empty());
  EXPECT_TRUE(nvgdi::TakeRecording(s.dc).empty());  // only the DC asked for records
  DeleteObject(brush);
  DeleteObject(pen);
}

// The packed DIB of a .bmp file: the file without its 14-byte header.
std::vector<uint8_t> PackedDib(const std::string& file) {
  std::string bytes = ReadBytes(file);
  // The file must have at least 14 bytes, since the start is moved forward without a check.
  return std::vector<uint8_t>(bytes.begin() + 14, bytes.end());
}

TEST(Gdi, BitmapsFromLibrariesAndFiles) {
  std::vector<nvres::BundleItem> items;
  items.push_back({nvres::kTypeBitmap, 108, PackedDib(Fixture("rgb24.bmp"))});
  items.push_back({nvres::kTypeBitmap, 109, PackedDib(Fixture("rle8.bmp"))});
  std::vector<uint8_t> bundle;
  std::string error;
  ASSERT_TRUE(nvres::WriteBundle(items, &bundle, &error)) << error;
  std::string host = nvfs::MapPath(u"\\windows\\NVResQVGA.dll");
  fs::create_directories(fs::path(host).parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // LoadLibraryW opens the file.
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bundle.data()), (std::streamsize)bundle.size());
  HMODULE lib = LoadLibraryW(u"\\windows\\NVResQVGA.dll");
  ASSERT_NE(lib, nullptr);

  HBITMAP bm = LoadBitmapW(lib, MAKEINTRESOURCEW(108));
  ASSERT_NE(bm, nullptr);
  BITMAP b{};
  GetObjectW(bm, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 3);
  EXPECT_EQ(b.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(200, 100, 50));
  // The bitmap leaves the DC before it is deleted; the same DC then serves for the other bitmaps
  // of this test.
  SelectObject(dc, old);
  DeleteObject(bm);
  // Run-length bitmaps; LoadImage may stretch.
  HBITMAP rle = static_cast<HBITMAP>(LoadImageW(lib, MAKEINTRESOURCEW(109), IMAGE_BITMAP, 8, 4, 0));
  ASSERT_NE(rle, nullptr);
  old = SelectObject(dc, rle);
  EXPECT_EQ(GetPixel(dc, 0, 3), RGB(255, 0, 0));  // the bottom row, a run of 4
  EXPECT_EQ(GetPixel(dc, 7, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // the top row: 2, 1, 2
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteObject(rle);
  // The bundle holds only 108 and 109, so this must fail with the error for a missing resource.
  EXPECT_EQ(LoadBitmapW(lib, MAKEINTRESOURCEW(5)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(lib);

  // .bmp files of the device; other files are refused.
  Install(Fixture("pal8.bmp"), u"\\bmp\\pal8.BMP");
  // A PNG under a .bmp name: it must be refused by its content, since the extension looks right.
  Install(Fixture("rgba.png"), u"\\bmp\\rgba.bmp");
  // The name differs in case from the one it was installed under, so the device path must be found
  // whatever the case.
  HBITMAP file = SHLoadDIBitmap(u"\\bmp\\PAL8.bmp");
  ASSERT_NE(file, nullptr);
  old = SelectObject(dc, file);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 255, 0));
  SelectObject(dc, old);
  DeleteObject(file);
  EXPECT_EQ(SHLoadDIBitmap(u"\\bmp\\rgba.bmp"), nullptr);
  EXPECT_EQ(SHLoadDIBitmap(u"\\bmp\\missing.bmp"), nullptr);
  DeleteDC(dc);
}

}  // namespace
