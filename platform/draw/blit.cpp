// Fills, pixels and block transfers: FillRect, FrameRect, DrawFocusRect, GetPixel, SetPixel,
// BitBlt, StretchBlt, TransparentImage, AlphaBlend and GradientFill. All of them are exact: they
// work on the 32-bit pixels directly.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/draw/gdi_internal.h"

namespace nvgdi {
namespace {

// A system colour given as a brush: (HBRUSH)(COLOR_WINDOW + 1).
bool BrushColor(HBRUSH hbr, bool* null, COLORREF* color) {
  // A brush handle is either a small number or a real object. Values from 1 to COLOR_STATICTEXT +
  // 1 name a system colour by its index plus one, so 6 means index 5. Zero is left out of that
  // range and goes to the object lookup below.
  uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
  if (v >= 1 && v <= (uintptr_t)COLOR_STATICTEXT + 1) {
    *null = false;
    *color = GetSysColor((int)v - 1);
    return true;
  }
  auto b = FindAs<Brush>(hbr, Kind::Brush);
  // Here null and color stay unset and no error is recorded; BrushRectCall sets the error and
  // reads the two only after success.
  if (!b) return false;
  *null = b->null;
  *color = b->color;
  return true;
}

// FillRect and FrameRect check and record their rectangle and brush alike: false, with the last
// error set, where the rectangle is missing or the brush is not one.
bool BrushRectCall(Dc& dc, const char* call, const RECT* lprc, HBRUSH hbr, bool* null,
                   COLORREF* color) {
  if (!lprc || !BrushColor(hbr, null, color)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The call is recorded before FillRect and FrameRect look for a null brush or an empty
  // rectangle, so a valid call that paints nothing is recorded too.
  Rec(dc, std::string(call) + "(" + RectText(*lprc) + ", " +
              (*null ? std::string("brush null") : "brush " + ColorText(*color)) + ")");
  return true;
}

// Moves a rectangle from the DC's coordinates to those of its bitmap by adding the origin. It
// neither clips nor puts swapped edges in order.
RECT Device(const Dc& dc, const RECT& r) {
  return RECT{r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x,
              r.bottom + dc.origin.y};
}

// Bits 16 to 23 of a raster operation are a truth table indexed by pattern * 4 + source * 2 +
// destination. The source matters if two entries that differ just in the source bit disagree,
// which the shift by 2 compares and 0x33 selects. SRCCOPY (0xCC) gives 0xFF & 0x33, not zero;
// PATCOPY (0xF0) gives 0xCC & 0x33 = 0, so it needs no source.
bool RopUsesSource(DWORD rop) {
  uint8_t b = (rop >> 16) & 0xFF;
  return (((b >> 2) ^ b) & 0x33) != 0;
}

// Computes one pixel from pattern, source and destination. The cases are shortcuts for common
// operations; the loop below would give the same colours. A plain source copy (0xCC) is missing
// here because the drawing loops of Stretch handle it before calling.
inline uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xF0: return p;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x66: return (s ^ d) & 0xFFFFFF;
    case 0x88: return s & d & 0xFFFFFF;
    case 0xEE: return (s | d) & 0xFFFFFF;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x5A: return (p ^ d) & 0xFFFFFF;
    default: break;
  }
  uint32_t r = 0;
  // Each set bit of the table adds the pixel bits where pattern, source and destination have that
  // combination. For 0xB8 the set bits are 3, 4, 5 and 7, which together give the destination
  // where the source is 1 and the pattern where it is 0.
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// Where the pixels of a source come from: a DC's bitmap (with its origin) or a bitmap.
struct Source {
  // The shared pointers keep the bitmap and its DC alive for the whole call. dc stays null for a
  // plain bitmap, which is how AlphaBlend refuses one and TransparentImage chooses its recorded
  // text.
  std::shared_ptr<Bitmap> bitmap;
  POINT origin{};
  std::shared_ptr<Dc> dc;
};

bool SourceOf(HANDLE h, Source* src) {
  std::shared_ptr<Object> o = Find(h);
  if (o && o->kind == Kind::Dc) {
    src->dc = std::static_pointer_cast<Dc>(o);
    src->bitmap = src->dc->bitmap;
    src->origin = src->dc->origin;
    return src->bitmap != nullptr;
  }
  if (o && o->kind == Kind::Bitmap) {
    src->bitmap = std::static_pointer_cast<Bitmap>(o);
    return true;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

// Maps n destination pixels onto a source span of m pixels (either may be negative: mirrored)
// starting at s0: the nearest source pixel of each destination pixel's centre, or -1 outside
// [0, limit).
std::vector<int> NearestMap(int n, int s0, int m, int limit) {
  // The map is indexed by the offset from the destination's left or top edge, whatever the sign of
  // n, and holds absolute source positions.
  int an = std::abs(n), am = std::abs(m);
  std::vector<int> map((size_t)an, -1);
  // A negative span runs from s0 down: its pixels are s0 + m + 1 ... s0.
  const int start = m >= 0 ? s0 : s0 + m + 1;
  // Two negative spans cancel out; the picture is mirrored only when the signs differ.
  const bool mirror = (n < 0) != (m < 0);
  for (int i = 0; i < an; ++i) {
    // This is (i + 0.5) * am / an in whole numbers, and it stays below am. Shrinking 4 pixels to 2
    // picks 1 and 3; growing 2 to 4 picks 0, 0, 1, 1.
    int k = (int)(((int64_t)(2 * i + 1) * am) / (2 * (int64_t)an));
    int s = start + (mirror ? am - 1 - k : k);
    // Outside the bitmap the entry is -1, and the drawing loops that test for it leave the
    // destination pixel as it was.
    map[(size_t)i] = (s >= 0 && s < limit) ? s : -1;
  }
  return map;
}

// Builds the recorded text without its closing bracket, since the callers append the operation,
// key or alpha. A source size of -1 by -1 is left out, as BitBlt has none of its own.
std::string BlitText(const char* name, int x, int y, int w, int h, const std::string& src, int sx,
                     int sy, int sw, int sh) {
  char buf[200];
  if (sw == -1 && sh == -1) {
    std::snprintf(buf, sizeof buf, "%s(%d,%d,%d,%d, %s %d,%d", name, x, y, w, h, src.c_str(), sx,
                  sy);
  } else {
    std::snprintf(buf, sizeof buf, "%s(%d,%d,%d,%d, %s %d,%d,%d,%d", name, x, y, w, h,
                  src.c_str(), sx, sy, sw, sh);
  }
  return buf;
}

std::string RopText(DWORD rop) {
  switch (rop) {
    case SRCCOPY: return "SRCCOPY";
    case SRCPAINT: return "SRCPAINT";
    case SRCAND: return "SRCAND";
    case SRCINVERT: return "SRCINVERT";
    case PATCOPY: return "PATCOPY";
    case BLACKNESS: return "BLACKNESS";
    case WHITENESS: return "WHITENESS";
    case DSTINVERT: return "DSTINVERT";
    default: {
      char buf[20];
      std::snprintf(buf, sizeof buf, "0x%08X", (unsigned)rop);
      return buf;
    }
  }
}

// The common body of BitBlt and StretchBlt.
BOOL Stretch(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws,
             int hs, DWORD rop, bool stretch) {
  // The caller holds the drawing mutex; BitBlt and StretchBlt take it just before they come here.
  auto dc = GetDc(hdcDest);
  if (!dc) return FALSE;
  // An operation that ignores the source never looks at hdcSrc, so a PATCOPY works with a null
  // one.
  bool useSrc = RopUsesSource(rop);
  Source src;
  if (useSrc && !SourceOf(hdcSrc, &src)) return FALSE;
  if (dc->recording) {
    std::string s = BlitText(stretch ? "StretchBlt" : "BitBlt", xd, yd, wd, hd,
                             useSrc ? "src" : "nosrc", xs, ys, stretch ? ws : -1, stretch ? hs : -1);
    Rec(*dc, s + ", " + RopText(rop) + ")");
  }
  // A zero size counts as success and is still recorded. Past this line the spans in use are not
  // zero, so the scaling below cannot divide by zero.
  if (wd == 0 || hd == 0 || (useSrc && (ws == 0 || hs == 0))) return TRUE;
  uint8_t ropByte = (rop >> 16) & 0xFF;
  // With no brush or a null brush the pattern stays 0, which is black.
  uint32_t pat = 0;
  if (dc->brush && !dc->brush->null) pat = PixelOf(dc->brush->color);

  // The destination in device pixels, left to right and top to bottom.
  int dx0 = (wd < 0 ? xd + wd + 1 : xd) + dc->origin.x;
  // A negative size includes the starting row and runs up from it: yd 10 with hd -3 covers rows 8,
  // 9 and 10, so the first is 10 - 3 + 1 = 8. NearestMap treats negative source spans the same
  // way.
  int dy0 = (hd < 0 ? yd + hd + 1 : yd) + dc->origin.y;
  int adw = std::abs(wd), adh = std::abs(hd);
  RECT dest{dx0, dy0, dx0 + adw, dy0 + adh};

  // A copy of the source pixels in reach, so a DC may copy onto itself.
  std::vector<uint32_t> copy;
  std::vector<int> mapX, mapY;
  // The copy is cw by chh pixels and its first pixel is (cx0, cy0) of the source, so each source
  // position has these subtracted before it indexes the copy.
  int cw = 0, chh = 0, cx0 = 0, cy0 = 0;
  bool average = false;
  std::vector<int> loX, hiX, loY, hiY;
  if (useSrc) {
    Bitmap& sb = *src.bitmap;
    sb.Load();
    int sx = xs + src.origin.x, sy = ys + src.origin.y;
    // Destination pixels run from the smaller coordinate; a negative size on either side
    // mirrors the picture.
    mapX = NearestMap(wd, sx, ws, sb.width);
    mapY = NearestMap(hd, sy, hs, sb.height);
    // The bounds start inside out, so if nothing maps into the bitmap the maximum stays below the
    // minimum and the test further down returns early.
    int minX = sb.width, maxX = -1, minY = sb.height, maxY = -1;
    for (int v : mapX)
      if (v >= 0) minX = std::min(minX, v), maxX = std::max(maxX, v);
    for (int v : mapY)
      if (v >= 0) minY = std::min(minY, v), maxY = std::max(maxY, v);
    // Averaging needs StretchBlt, the HALFTONE mode and a source larger than the destination on at
    // least one side. Otherwise the nearest pixel is taken.
    average = stretch && dc->stretchMode == HALFTONE && (std::abs(ws) > adw || std::abs(hs) > adh);
    if (average) {
      // Each destination pixel averages the source pixels its area covers.
      auto spans = [](int n, int s0, int m, int limit, std::vector<int>* lo, std::vector<int>* hi) {
        int an = std::abs(n), am = std::abs(m);
        int start = m >= 0 ? s0 : s0 + m + 1;
        for (int i = 0; i < an; ++i) {
          // The span runs from the rounded-down start to the rounded-up end, so neighbours may
          // share a pixel. Shrinking 5 to 2 gives 0 to 3 and 2 to 5, ends excluded, and pixel 2
          // counts in both.
          int a = (int)(((int64_t)i * am) / an), b = (int)(((int64_t)(i + 1) * am + an - 1) / an);
          if (b <= a) b = a + 1;
          int l = start + a, h = start + b;
          // A mirrored span is counted from the far end: with am 5, the span 0 to 3 becomes 2 to
          // 5.
          if ((n < 0) != (m < 0)) l = start + am - b, h = start + am - a;
          // Clamping a span that lies wholly outside the bitmap leaves its end at or before its
          // start, which the drawing loop skips.
          lo->push_back(std::max(l, 0));
          hi->push_back(std::min(h, limit));
        }
      };
      spans(wd, sx, ws, sb.width, &loX, &hiX);
      spans(hd, sy, hs, sb.height, &loY, &hiY);
      // The bounds found above cover only the nearest pixels, which can be fewer than the spans
      // touch: shrinking 4 to 2 maps to 1 and 3, yet the first span starts at 0. Averaging
      // therefore copies the whole bitmap.
      minX = 0, maxX = sb.width - 1, minY = 0, maxY = sb.height - 1;
    }
    if (maxX < minX || maxY < minY) return TRUE;  // nothing of the source is in reach
    cx0 = minX;
    cy0 = minY;
    cw = maxX - minX + 1;
    chh = maxY - minY + 1;
    copy.resize((size_t)cw * chh);
    for (int y = 0; y < chh; ++y) {
      // Bitmap rows follow each other without padding, sb.width pixels of 4 bytes each; the copy's
      // rows are cw pixels long.
      std::memcpy(&copy[(size_t)y * cw], sb.px + (size_t)(y + cy0) * sb.width + cx0,
                  (size_t)cw * 4);
    }
  }

  // Opened after the source was copied, so when source and destination are one bitmap the copy
  // holds the picture as it was before this call.
  PixelScope scope(*dc);
  Bitmap& bm = *dc->bitmap;
  // Each clip rectangle is drawn on its own. This counts on them not overlapping: DSTINVERT would
  // undo itself on a pixel visited twice.
  for (const RECT& c : DeviceClip(*dc)) {
    RECT i;
    if (!Intersect(c, dest, &i)) continue;
    for (int y = i.top; y < i.bottom; ++y) {
      uint32_t* d = bm.px + (size_t)y * bm.width;
      int ry = y - dest.top;
      if (!useSrc) {
        for (int x = i.left; x < i.right; ++x) d[x] = Rop3(ropByte, pat, 0, d[x] & 0xFFFFFF);
        continue;
      }
      if (average) {
        int y0 = loY[(size_t)ry] - cy0, y1 = hiY[(size_t)ry] - cy0;
        if (y1 <= y0) continue;
        for (int x = i.left; x < i.right; ++x) {
          int rx = x - dest.left;
          int x0 = loX[(size_t)rx] - cx0, x1 = hiX[(size_t)rx] - cx0;
          if (x1 <= x0) continue;
          uint32_t sum[3] = {0, 0, 0}, n = 0;
          for (int yy = y0; yy < y1; ++yy) {
            for (int xx = x0; xx < x1; ++xx) {
              uint32_t p = copy[(size_t)yy * cw + xx];
              sum[0] += (p >> 16) & 0xFF;
              sum[1] += (p >> 8) & 0xFF;
              sum[2] += p & 0xFF;
              ++n;
            }
          }
          // Adding n / 2 rounds to the nearest value: a sum of 5 over 2 pixels gives (5 + 1) / 2 =
          // 3. The top byte of the result is 0.
          uint32_t s = (((sum[0] + n / 2) / n) << 16) | (((sum[1] + n / 2) / n) << 8) |
                       ((sum[2] + n / 2) / n);
          d[x] = ropByte == 0xCC ? s : Rop3(ropByte, pat, s, d[x] & 0xFFFFFF);
        }
        continue;
      }
      int sy = mapY[(size_t)ry];
      if (sy < 0) continue;
      const uint32_t* srow = &copy[(size_t)(sy - cy0) * cw];
      for (int x = i.left; x < i.right; ++x) {
        int sx = mapX[(size_t)(x - dest.left)];
        if (sx < 0) continue;
        uint32_t s = srow[sx - cx0];
        // A plain copy stores all 32 bits, so the top byte, which AlphaBlend can read as alpha,
        // survives. The other operations clear it.
        d[x] = ropByte == 0xCC ? s : Rop3(ropByte, pat, s & 0xFFFFFF, d[x] & 0xFFFFFF);
      }
    }
  }
  return TRUE;
}

}  // namespace
}  // namespace nvgdi

using namespace nvgdi;

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  Guard g(Mutex());
  auto dc = GetDc(hDC);
  if (!dc) return 0;
  bool null = false;
  COLORREF color = 0;
  if (!BrushRectCall(*dc, "FillRect", lprc, hbr, &null, &color)) return 0;
  // A null brush is a success that paints nothing.
  if (null) return 1;
  PixelScope scope(*dc);
  FillDevice(*dc, Device(*dc, *lprc), PixelOf(color));
  return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  Guard g(Mutex());
  auto dc = GetDc(hDC);
  if (!dc) return 0;
  bool null = false;
  COLORREF color = 0;
  if (!BrushRectCall(*dc, "FrameRect", lprc, hbr, &null, &color)) return 0;
  RECT r = Device(*dc, *lprc);
  // An empty rectangle must stop here: with left equal to right, the strip from left to left + 1
  // would still be one pixel wide.
  if (null || Empty(r)) return 1;
  PixelScope scope(*dc);
  uint32_t p = PixelOf(color);
  // Four strips one pixel thick, all inside the rectangle, whose right and bottom edges are
  // exclusive. They overlap at the corners, which does no harm to a solid fill.
  FillDevice(*dc, RECT{r.left, r.top, r.right, r.top + 1}, p);
  FillDevice(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
  FillDevice(*dc, RECT{r.left, r.top, r.left + 1, r.bottom}, p);
  FillDevice(*dc, RECT{r.right - 1, r.top, r.right, r.bottom}, p);
  return 1;
}

// The dots are inverted rather than painted, so a second call with the same rectangle, origin and
// clip takes the frame away again. That only works if one call touches each pixel no more than
// once.
BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
  Guard g(Mutex());
  auto dc = GetDc(hDC);
  if (!dc) return FALSE;
  if (!lprc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Rec(*dc, "DrawFocusRect(" + RectText(*lprc) + ")");
  RECT r = Device(*dc, *lprc);
  if (Empty(r)) return TRUE;
  PixelScope scope(*dc);
  Bitmap& bm = *dc->bitmap;
  std::vector<RECT> clip = DeviceClip(*dc);
  auto invert = [&](int x, int y) {
    // Every other pixel, counted along the frame so that the dots line up at the corners.
    if (((x + y) & 1) == 0 && InClip(clip, x, y)) bm.px[(size_t)y * bm.width + x] ^= 0xFFFFFF;
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    // In a rectangle one row high the top and bottom are the same row, and inverting it twice
    // would erase it. The sides below have the same test for one column.
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  // The corner rows are left out because the horizontal edges have already inverted them.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
  return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  int dx = x + dc->origin.x, dy = y + dc->origin.y;
  // The clip is also the bounds check: the index below relies on its rectangles lying within the
  // bitmap.
  if (!InClip(DeviceClip(*dc), dx, dy)) return CLR_INVALID;
  PixelScope scope(*dc, false);
  return ColorOf(dc->bitmap->px[(size_t)dy * dc->bitmap->width + dx]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  Rec(*dc, "SetPixel(" + std::to_string(x) + "," + std::to_string(y) + ", " + ColorText(color) + ")");
  int dx = x + dc->origin.x, dy = y + dc->origin.y;
  if (!InClip(DeviceClip(*dc), dx, dy)) return CLR_INVALID;
  PixelScope scope(*dc);
  dc->bitmap->px[(size_t)dy * dc->bitmap->width + dx] = PixelOf(color);
  // Returns the colour asked for without its top byte, so a drawn pixel cannot be mistaken for
  // CLR_INVALID.
  return color & 0xFFFFFF;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  Guard g(Mutex());
  // The same size goes in for source and destination, signs included, so NearestMap becomes one to
  // one, with k = (2i + 1) / 2 = i, and nothing is mirrored.
  return Stretch(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop) {
  Guard g(Mutex());
  return Stretch(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, true);
}

BOOL TransparentImage(HDC hdcDest, LONG dstX, LONG dstY, LONG dstCx, LONG dstCy, HANDLE hSrc,
                      LONG srcX, LONG srcY, LONG srcCx, LONG srcCy, COLORREF transparentColor) {
  Guard g(Mutex());
  auto dc = GetDc(hdcDest);
  if (!dc) return FALSE;
  Source src;
  if (!SourceOf(hSrc, &src)) return FALSE;
  if (dc->recording) {
    std::string s = BlitText("TransparentImage", dstX, dstY, dstCx, dstCy,
                             src.dc ? "dc" : HandleText(static_cast<HGDIOBJ>(hSrc)), srcX, srcY,
                             srcCx, srcCy);
    Rec(*dc, s + ", key " + ColorText(transparentColor) + ")");
  }
  // Unlike StretchBlt, zero and negative sizes are errors here, so this call never mirrors.
  if (dstCx <= 0 || dstCy <= 0 || srcCx <= 0 || srcCy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Bitmap& sb = *src.bitmap;
  sb.Load();
  // These maps index a copy of the whole bitmap, so no offset is subtracted as in Stretch.
  std::vector<int> mapX = NearestMap(dstCx, srcX + src.origin.x, srcCx, sb.width);
  std::vector<int> mapY = NearestMap(dstCy, srcY + src.origin.y, srcCy, sb.height);
  // A copy of the source, so a DC may draw onto itself.
  std::vector<uint32_t> copy(sb.px, sb.px + (size_t)sb.width * sb.height);
  uint32_t key = PixelOf(transparentColor);
  RECT dest{dstX + dc->origin.x, dstY + dc->origin.y, dstX + dc->origin.x + dstCx,
            dstY + dc->origin.y + dstCy};
  PixelScope scope(*dc);
  Bitmap& bm = *dc->bitmap;
  for (const RECT& c : DeviceClip(*dc)) {
    RECT i;
    if (!Intersect(c, dest, &i)) continue;
    for (int y = i.top; y < i.bottom; ++y) {
      int sy = mapY[(size_t)(y - dest.top)];
      if (sy < 0) continue;
      uint32_t* d = bm.px + (size_t)y * bm.width;
      const uint32_t* s = &copy[(size_t)sy * sb.width];
      for (int x = i.left; x < i.right; ++x) {
        int sx = mapX[(size_t)(x - dest.left)];
        if (sx < 0) continue;
        uint32_t p = s[sx];
        // The key is compared without the top byte, but the pixel is stored with it. Since pixels
        // are picked and never averaged, the key colour cannot bleed into its neighbours.
        if ((p & 0xFFFFFF) != key) d[x] = p;
      }
    }
  }
  return TRUE;
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                    int xSrc, int ySrc, int wSrc, int hSrc, UINT crTransparent) {
  // Takes no lock itself, as TransparentImage does so.
  return TransparentImage(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc,
                          crTransparent);
}

BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  Guard g(Mutex());
  auto dc = GetDc(hdcDest);
  if (!dc) return FALSE;
  Source src;
  // The source must be a DC; a bare bitmap handle, which TransparentImage accepts, is refused.
  if (!SourceOf(hdcSrc, &src) || !src.dc) return FALSE;
  if (dc->recording) {
    std::string s = BlitText("AlphaBlend", xoriginDest, yoriginDest, wDest, hDest, "src",
                             xoriginSrc, yoriginSrc, wSrc, hSrc);
    Rec(*dc, s + ", alpha " + std::to_string(ftn.SourceConstantAlpha) +
                 (ftn.AlphaFormat & AC_SRC_ALPHA ? " AC_SRC_ALPHA)" : ")"));
  }
  Bitmap& sb = *src.bitmap;
  int sx = xoriginSrc + src.origin.x, sy = yoriginSrc + src.origin.y;
  // The source rectangle must lie wholly inside the bitmap. The loop below depends on it, as it
  // uses the map entries without testing for -1.
  if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 || (ftn.AlphaFormat & ~AC_SRC_ALPHA) ||
      wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0 || sx < 0 || sy < 0 ||
      sx + wSrc > sb.width || sy + hSrc > sb.height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  sb.Load();
  std::vector<int> mapX = NearestMap(wDest, sx, wSrc, sb.width);
  std::vector<int> mapY = NearestMap(hDest, sy, hSrc, sb.height);
  std::vector<uint32_t> copy(sb.px, sb.px + (size_t)sb.width * sb.height);
  const uint32_t ca = ftn.SourceConstantAlpha;
  const bool perPixel = (ftn.AlphaFormat & AC_SRC_ALPHA) != 0;
  RECT dest{xoriginDest + dc->origin.x, yoriginDest + dc->origin.y,
            xoriginDest + dc->origin.x + wDest, yoriginDest + dc->origin.y + hDest};
  PixelScope scope(*dc);
  Bitmap& bm = *dc->bitmap;
  for (const RECT& c : DeviceClip(*dc)) {
    RECT i;
    if (!Intersect(c, dest, &i)) continue;
    for (int y = i.top; y < i.bottom; ++y) {
      uint32_t* d = bm.px + (size_t)y * bm.width;
      const uint32_t* s = &copy[(size_t)mapY[(size_t)(y - dest.top)] * sb.width];
      for (int x = i.left; x < i.right; ++x) {
        uint32_t sp = s[mapX[(size_t)(x - dest.left)]];
        uint32_t dp = d[x];
        uint32_t out = 0;
        if (perPixel) {
          // The source colours are taken as already multiplied by their alpha, so they are scaled
          // by the constant alpha alone, and the destination by what a leaves over. With alpha
          // 128, constant 255 and a channel of 128 over 255, the result is 128 + 127 = 255.
          uint32_t a = Div255((sp >> 24) * ca);
          for (int shift = 0; shift < 32; shift += 8) {
            uint32_t v = Div255(((sp >> shift) & 0xFF) * ca) + Div255(((dp >> shift) & 0xFF) * (255 - a));
            // A colour larger than its alpha can push the sum past 255; without the limit it would
            // carry into the next channel.
            out |= std::min<uint32_t>(v, 255) << shift;
          }
        } else {
          for (int shift = 0; shift < 32; shift += 8) {
            // Without AC_SRC_ALPHA the constant alpha is the one weight for the whole picture. The
            // top byte is mixed like a colour.
            out |= MixChannel((sp >> shift) & 0xFF, (dp >> shift) & 0xFF, ca) << shift;
          }
        }
        d[x] = out;
      }
    }
  }
  return TRUE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                  ULONG ulMode) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  // Only the two rectangle modes are drawn, so the mesh can be read as GRADIENT_RECT entries; any
  // other mode is an error.
  if (!pVertex || !pMesh || (ulMode != GRADIENT_FILL_RECT_H && ulMode != GRADIENT_FILL_RECT_V)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* rects = static_cast<const GRADIENT_RECT*>(pMesh);
  // All indices are checked before the first line is drawn, so a bad one leaves the picture
  // untouched.
  for (ULONG m = 0; m < nMesh; ++m) {
    if (rects[m].UpperLeft >= nVertex || rects[m].LowerRight >= nVertex) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  PixelScope scope(*dc);
  for (ULONG m = 0; m < nMesh; ++m) {
    TRIVERTEX a = pVertex[rects[m].UpperLeft], b = pVertex[rects[m].LowerRight];
    if (dc->recording) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "GradientFill({%d,%d,%d,%d}, %04X,%04X,%04X -> %04X,%04X,%04X, %s)", (int)a.x,
                    (int)a.y, (int)b.x, (int)b.y, a.Red, a.Green, a.Blue, b.Red, b.Green, b.Blue,
                    ulMode == GRADIENT_FILL_RECT_V ? "V" : "H");
      Rec(*dc, buf);
    }
    bool vertical = ulMode == GRADIENT_FILL_RECT_V;
    // The colours follow the edges when the corners come in the other order.
    if (vertical ? a.y > b.y : a.x > b.x) std::swap(a, b);
    // The swap above orders the corners only along the gradient, so the other axis still needs its
    // smaller and larger side picked.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    RECT d = Device(*dc, r);
    int n = vertical ? r.bottom - r.top : r.right - r.left;
    for (int i = 0; i < n; ++i) {
      auto ch = [&](COLOR16 c1, COLOR16 c2) {
        // The channels have 16 bits and the upper 8 are kept. Since i stops at n - 1, the end
        // colour itself is not reached: from 0 to 0xFF00 over 4 lines gives 0, 63, 127 and 191.
        // With n at 0 the loop does not run, so nothing divides by zero.
        int64_t v = (int64_t)c1 + ((int64_t)c2 - c1) * i / n;
        return (uint32_t)(v >> 8) & 0xFF;
      };
      uint32_t p = (ch(a.Red, b.Red) << 16) | (ch(a.Green, b.Green) << 8) | ch(a.Blue, b.Blue);
      RECT line = vertical ? RECT{d.left, d.top + i, d.right, d.top + i + 1}
                           : RECT{d.left + i, d.top, d.left + i + 1, d.bottom};
      FillDevice(*dc, line, p);
    }
  }
  return TRUE;
}
