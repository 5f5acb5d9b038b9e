// Fonts and text with a fixed font file (DejaVu Sans, added with AddFontResourceW so the host's
// font configuration does not matter): metrics, extents, DrawText's flags by the rectangles
// DT_CALCRECT gives and by recorded calls, and drawn text by its inked pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/draw/recording.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"

namespace fs = std::filesystem;

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char16_t kFontPath[] = u"\\skins\\test\\DejaVuSans.ttf";

// A 32-bit memory DC with the DejaVu font file added and selected at a pixel height.
struct TextCanvas {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ oldBm = nullptr, oldFont = nullptr;
  HFONT font = nullptr;
  uint32_t* bits = nullptr;
  int w, h;

  TextCanvas(int width, int height, LONG fontHeight = -11, LONG weight = 400,
             const char16_t* face = u"DejaVu Sans", LONG escapement = 0, BYTE underline = 0)
      : w(width), h(height) {
    std::string host = nvfs::MapPath(kFontPath);
    if (!fs::exists(host)) {
      fs::create_directories(fs::path(host).parent_path());
      fs::copy_file(kDejaVu, host);
      EXPECT_EQ(AddFontResourceW(kFontPath), 1);
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    std::fill(bits, bits + w * h, 0xFFFFFFu);
    dc = CreateCompatibleDC(nullptr);
    oldBm = SelectObject(dc, bm);
    LOGFONTW lf{};
    lf.lfHeight = fontHeight;
    lf.lfWeight = weight;
    lf.lfEscapement = escapement;
    lf.lfUnderline = underline;
    std::u16string f = face;
    std::copy(f.begin(), f.end(), lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
    oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextCanvas() {
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBm);
    DeleteObject(font);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  int Extent(const std::u16string& s) {
    SIZE sz{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, s.c_str(), (int)s.size(), &sz));
    return sz.cx;
  }
  // Pixels that are not white (ink), and their bounding box.
  int Ink(RECT* box, uint32_t background = 0xFFFFFF) {
    int n = 0;
    RECT b{w, h, -1, -1};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if ((bits[y * w + x] & 0xFFFFFF) == background) continue;
        ++n;
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
    }
    *box = b;
    return n;
  }
  void Clear() { std::fill(bits, bits + w * h, 0xFFFFFFu); }
};

std::string R(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST(Text, MetricsAndExtentsOfTheFontFile) {
  TextCanvas c(10, 10);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  // DejaVu Sans: 2048 units to the em, ascent 1901, descent 483.
  EXPECT_EQ(tm.tmAscent, 10);  // 10.2
  EXPECT_EQ(tm.tmDescent, 3);  // 2.6
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmInternalLeading, 2);
  EXPECT_EQ(tm.tmWeight, 400);
  EXPECT_EQ(tm.tmPitchAndFamily & 1, 1);  // proportional
  // Widths are sums of whole-pixel advances: the same as the font file's advances rounded.
  EXPECT_EQ(c.Extent(u"Nimbova"), 50);
  EXPECT_EQ(c.Extent(u"Nimbova loading..."), 107);
  EXPECT_EQ(c.Extent(u"Hello world"), 63);
  EXPECT_EQ(c.Extent(u"..."), 12);
  EXPECT_EQ(c.Extent(u"abcdefgh"), c.Extent(u"abcd") + c.Extent(u"efgh"));
  EXPECT_EQ(c.Extent(u""), 0);
  SIZE sz{};
  int fit = -1;
  int dx[8] = {};
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, u"abcdefgh", 8, 20, &fit, dx, &sz));
  EXPECT_EQ(sz.cx, 52);
  EXPECT_EQ(sz.cy, 13);
  EXPECT_EQ(dx[0], c.Extent(u"a"));
  EXPECT_EQ(dx[fit - 1], c.Extent(std::u16string(u"abcdefgh").substr(0, (size_t)fit)));
  EXPECT_LE(dx[fit - 1], 20);
  EXPECT_GT(c.Extent(std::u16string(u"abcdefgh").substr(0, (size_t)fit + 1)), 20);

  // A positive height is the cell height; other sizes scale.
  TextCanvas cell(10, 10, 13);
  ASSERT_TRUE(GetTextMetricsW(cell.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 13);
  TextCanvas big(10, 10, -20);
  EXPECT_EQ(big.Extent(u"Nimbova"), 89);
  // The handheld's face is served by the same font.
  TextCanvas tahoma(10, 10, -11, 400, u"Tahoma");
  EXPECT_EQ(tahoma.Extent(u"Nimbova loading..."), 107);
  // Bold is wider or as wide.
  TextCanvas bold(10, 10, -11, 700);
  EXPECT_GE(bold.Extent(u"Nimbova"), 50);
}

TEST(Text, AddedFontsComeAndGo) {
  { TextCanvas c(4, 4); }  // adds the file once
  EXPECT_EQ(AddFontResourceW(u"\\skins\\test\\missing.ttf"), 0);
  std::string notAFont = nvfs::MapPath(u"\\skins\\test\\readme.ttf");
  FILE* f = std::fopen(notAFont.c_str(), "w");
  std::fputs("not a font", f);
  std::fclose(f);
  EXPECT_EQ(AddFontResourceW(u"\\skins\\test\\readme.ttf"), 0);
  EXPECT_TRUE(RemoveFontResourceW(kFontPath));
  EXPECT_FALSE(RemoveFontResourceW(kFontPath));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

struct CalcCase {
  const char16_t* text;
  RECT rect;
  UINT format;
  std::string want;  // the rectangle after DT_CALCRECT; empty: the text's own extent
  int result;
};

TEST(Text, DrawTextCalcRectFollowsTheFlags) {
  TextCanvas c(10, 10);
  const int dots = c.Extent(u"...");
  // The longest start of "abcdefgh" that fits 30 pixels with "..." after it.
  int k = 8;
  while (k > 0 && c.Extent(std::u16string(u"abcdefgh").substr(0, (size_t)k)) + dots > 30) --k;
  const std::string ellipsis =
      "0,0," + std::to_string(c.Extent(std::u16string(u"abcdefgh").substr(0, (size_t)k)) + dots) +
      ",13";
  const std::string tab = "0,0," + std::to_string(8 * 6 + c.Extent(u"b")) + ",13";
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  ASSERT_EQ(tm.tmAveCharWidth, 6);
  auto box = [](int right, int bottom) {
    return "0,0," + std::to_string(right) + "," + std::to_string(bottom);
  };
  auto widest = [&](std::initializer_list<const char16_t*> lines) {
    int w = 0;
    for (const char16_t* l : lines) w = std::max(w, c.Extent(l));
    return w;
  };
  const CalcCase cases[] = {
      {u"Nimbova", {0, 0, 200, 26}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, "0,0,50,13", 13},
      {u"Nimbova", {5, 7, 6, 8}, 0, "5,7,55,20", 13},
      // Wrapped at the blank; the width is the widest line.
      {u"Nimbova loading...",
       {0, 0, 60, 1000},
       DT_WORDBREAK | DT_CENTER,
       box(widest({u"Nimbova", u"loading..."}), 26),
       26},
      {u"Nimbova loading...", {0, 0, 200, 1000}, DT_WORDBREAK | DT_CENTER, "0,0,107,13", 13},
      // A word wider than the line stays whole; the rectangle grows.
      {u"abcdefgh", {0, 0, 10, 100}, DT_WORDBREAK, "0,0,52,13", 13},
      {u"ab cd ef", {0, 0, 1, 100}, DT_WORDBREAK, box(widest({u"ab", u"cd", u"ef"}), 39), 39},
      // Line breaks count unless on a single line; a single line ignores the word break.
      {u"ab\r\ncd\nef", {0, 0, 100, 100}, 0, box(widest({u"ab", u"cd", u"ef"}), 39), 39},
      {u"ab\ncd",
       {0, 0, 100, 100},
       DT_SINGLELINE | DT_WORDBREAK | DT_BOTTOM,
       box(c.Extent(u"abcd"), 13),
       13},
      {u"", {3, 3, 100, 100}, 0, "3,3,3,16", 13},
      // "&" marks a mnemonic unless DT_NOPREFIX; "&&" is one "&".
      {u"&ab", {0, 0, 100, 100}, DT_SINGLELINE, box(c.Extent(u"ab"), 13), 13},
      {u"a&&b", {0, 0, 100, 100}, DT_SINGLELINE, box(c.Extent(u"a&b"), 13), 13},
      {u"&ab", {0, 0, 100, 100}, DT_SINGLELINE | DT_NOPREFIX, "", 13},
      {u"a\tb", {0, 0, 100, 100}, DT_SINGLELINE | DT_EXPANDTABS, tab, 13},
      {u"abcdefgh", {0, 0, 30, 100}, DT_SINGLELINE | DT_END_ELLIPSIS, ellipsis, 13},
      // The suite's own shortening bit changes nothing here.
      {u"abcdefgh", {0, 0, 30, 100}, DT_SINGLELINE | 0x40000, "0,0,52,13", 13},
  };
  for (const CalcCase& calc : cases) {
    RECT r = calc.rect;
    int got = DrawTextW(c.dc, calc.text, -1, &r, calc.format | DT_CALCRECT);
    std::string want = !calc.want.empty() ? calc.want : box(c.Extent(calc.text), 13);
    EXPECT_EQ(R(r), want) << std::string(calc.text,
                                         calc.text + std::char_traits<char16_t>::length(calc.text));
    EXPECT_EQ(got, calc.result);
  }
  // A count limits the text.
  RECT r{0, 0, 200, 20};
  EXPECT_EQ(DrawTextW(c.dc, u"Nimbova", 2, &r, DT_CALCRECT | DT_SINGLELINE), 13);
  EXPECT_EQ(r.right, c.Extent(u"Ni"));
  EXPECT_EQ(DrawTextW(c.dc, nullptr, 3, &r, DT_CALCRECT), 0);
  EXPECT_EQ(DrawTextW(c.dc, u"x", 1, nullptr, DT_CALCRECT), 0);
}

TEST(Text, DrawTextIsRecorded) {
  TextCanvas c(10, 10);
  nvgdi::StartRecording(c.dc);
  RECT r{0, 0, 200, 26};
  DrawTextW(c.dc, u"Nimbova", -1, &r, DT_CALCRECT | DT_CENTER);
  RECT d{0, 0, 100, 40};
  EXPECT_EQ(DrawTextW(c.dc, u"ab", -1, &d, DT_SINGLELINE | DT_VCENTER | 0x40000), 26);
  std::vector<std::string> want = {
      "DrawTextW(\"Nimbova\", {0,0,200,26}, DT_CENTER|DT_CALCRECT) = 13 {0,0,50,13}",
      "DrawTextW(\"ab\", {0,0,100,40}, DT_VCENTER|DT_SINGLELINE|0x40000) = 26",
  };
  EXPECT_EQ(nvgdi::TakeRecording(c.dc), want);
}

TEST(Text, DrawTextPlacesTheInk) {
  TextCanvas c(120, 40);
  SetTextColor(c.dc, RGB(0, 0, 0));
  RECT r{0, 0, 120, 40};
  ASSERT_EQ(DrawTextW(c.dc, u"Hello", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 26);
  RECT ink{};
  int n = c.Ink(&ink);
  EXPECT_GT(n, 30);
  int width = c.Extent(u"Hello");
  // Centred: the ink lies inside the text's cell, which is centred in the rectangle.
  int cellLeft = (120 - width) / 2, cellTop = (40 - 13) / 2;
  EXPECT_GE(ink.left, cellLeft);
  EXPECT_LE(ink.right, cellLeft + width + 1);
  EXPECT_GE(ink.top, cellTop);
  EXPECT_LE(ink.bottom, cellTop + 13);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 2);
  // Right and bottom.
  c.Clear();
  DrawTextW(c.dc, u"Hello", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  c.Ink(&ink);
  EXPECT_LE(ink.right, 120);
  EXPECT_GE(ink.right, 115);
  EXPECT_GE(ink.top, 27);
  // Clipped to the rectangle unless DT_NOCLIP.
  c.Clear();
  RECT small{0, 0, 10, 40};
  DrawTextW(c.dc, u"Hello", -1, &small, DT_SINGLELINE);
  c.Ink(&ink);
  EXPECT_LE(ink.right, 10);
  c.Clear();
  DrawTextW(c.dc, u"Hello", -1, &small, DT_SINGLELINE | DT_NOCLIP);
  c.Ink(&ink);
  EXPECT_GT(ink.right, 20);
  // In OPAQUE mode the text's cell takes the background colour.
  c.Clear();
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 255));
  DrawTextW(c.dc, u"Hello", -1, &r, DT_SINGLELINE);
  int blue = 0;
  for (int i = 0; i < c.w * c.h; ++i) blue += (c.bits[i] & 0xFFFFFF) == 0x0000FF;
  c.Ink(&ink);
  EXPECT_EQ(R(ink), "0,0," + std::to_string(width) + ",13");
  EXPECT_GT(blue, width * 13 / 2);
  // Word-wrapped lines go one under the other.
  c.Clear();
  SetBkMode(c.dc, TRANSPARENT);
  RECT narrow{0, 0, 20, 40};
  DrawTextW(c.dc, u"ab cd", -1, &narrow, DT_WORDBREAK);
  c.Ink(&ink);
  EXPECT_GT(ink.bottom, 14);
  EXPECT_LE(ink.bottom, 26);
}

TEST(Text, TextOutAlignmentStyleAndAngle) {
  TextCanvas c(100, 60);
  int width = c.Extent(u"Wave");
  ASSERT_TRUE(TextOutW(c.dc, 10, 20, u"Wave", 4));
  RECT ink{};
  int regular = c.Ink(&ink);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + width + 1);
  EXPECT_GE(ink.top, 20);
  EXPECT_LE(ink.bottom, 33);
  // From the right end and from the baseline.
  c.Clear();
  SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE);
  TextOutW(c.dc, 60, 40, u"Wave", 4);
  c.Ink(&ink);
  EXPECT_LE(ink.right, 60);
  EXPECT_GE(ink.right, 57);
  EXPECT_LE(ink.bottom, 41);
  EXPECT_GE(ink.bottom, 39);
  // Colour.
  c.Clear();
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  SetTextColor(c.dc, RGB(255, 0, 0));
  TextOutW(c.dc, 10, 20, u"Wave", 4);
  // Smoothed red over white: full red, green and blue alike.
  int red = 0, other = 0;
  for (int i = 0; i < c.w * c.h; ++i) {
    uint32_t p = c.bits[i] & 0xFFFFFF;
    if (p == 0xFFFFFF) continue;
    bool reddish = (p >> 16) == 0xFF && ((p >> 8) & 0xFF) == (p & 0xFF);
    (reddish ? red : other)++;
  }
  EXPECT_GT(red, 30);
  EXPECT_EQ(other, 0);
  // Bold has more ink; an underline adds a line under the baseline.
  TextCanvas bold(100, 60, -11, 700);
  bold.Extent(u"x");
  TextOutW(bold.dc, 10, 20, u"Wave", 4);
  EXPECT_GT(bold.Ink(&ink), regular);
  TextCanvas under(100, 60, -11, 400, u"DejaVu Sans", 0, 1);
  TextOutW(under.dc, 10, 20, u"Wave", 4);
  under.Ink(&ink);
  EXPECT_GE(ink.right - ink.left, width - 1);
  EXPECT_GT(ink.bottom, 20 + 10);
  // Escapement 900 turns the text a quarter counter-clockwise: it runs upwards.
  TextCanvas up(60, 100, -11, 400, u"DejaVu Sans", 900);
  TextOutW(up.dc, 20, 80, u"Wave", 4);
  int n = up.Ink(&ink);
  EXPECT_GT(n, 10);
  EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
  EXPECT_LE(ink.bottom, 81);
  EXPECT_GE(ink.top, 80 - width - 1);
  EXPECT_GE(ink.left, 19);
  EXPECT_LE(ink.right, 20 + 14);
}

}  // namespace
