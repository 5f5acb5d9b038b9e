// GDI objects: the handle table, bitmaps and their pixel layouts, pens, brushes, regions, stock
// objects, and the calls that select, describe and delete them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/base/buffer_alloc.h"
#include "platform/base/device_reset.h"
#include "platform/draw/gdi_internal.h"

namespace nvgdi {
namespace {

// Bitmaps larger than this are refused (ERROR_NOT_ENOUGH_MEMORY).
constexpr int kMaxSide = 16384;
// Counted at 4 bytes a pixel whatever the real depth: 8192 x 8192 comes to exactly 256 MB and
// passes, while 16384 x 16384 passes the side limit but is refused here.
constexpr uint64_t kMaxBytes = 256ull << 20;

// Maps handles to objects. A handle is a number counted up from 0x10000, not a pointer, so a stale
// or made-up one is simply not found. The table shares ownership with the DCs an object is
// selected into. Used under Mutex().
struct Table {
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x10000;
  HGDIOBJ stock[SYSTEM_FONT + 1] = {};
  HGDIOBJ defaultBitmap = nullptr;
  HGDIOBJ sysBrushes[COLOR_STATICTEXT + 1] = {};
};
// Allocated once and never destroyed, so it can still be used by code that runs while static
// objects are torn down.
Table& T() {
  static Table* t = new Table;
  return *t;
}

// Position of the lowest set bit: 0x7C00 gives 10. A zero mask gives 0; without the test of m the
// loop would not end.
int MaskShift(uint32_t m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}
// Length of the run of ones that starts at the lowest set bit: 0x7C00 gives 5. Bits above a gap in
// the mask are not counted.
int MaskBits(uint32_t m) {
  m >>= MaskShift(m);
  int n = 0;
  while (m & 1) {
    m >>= 1;
    ++n;
  }
  return n;
}
// A channel of width n bits scaled to 8 bits.
inline uint32_t Scale8(uint32_t v, int n) {
  // A channel without bits reads as 0, which also keeps the division below away from zero.
  if (n <= 0) return 0;
  if (n >= 8) return v >> (n - 8);
  // Rounds to the nearest value and maps full scale to 255: with 5 bits, 16 becomes (4080 + 15) /
  // 31 = 132 and 31 becomes 255.
  return (v * 255 + ((1u << n) - 1) / 2) / ((1u << n) - 1);
}

// Picks the smallest squared distance in RGB. Of equally near entries the first wins, and an empty
// palette gives 0. The search ends early on an exact match.
int NearestIndex(const std::vector<RGBQUAD>& pal, uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  int best = 0;
  // Negative means that no entry has been measured yet.
  long bestD = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    long dr = r - pal[i].rgbRed, dg = g - pal[i].rgbGreen, db = b - pal[i].rgbBlue;
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = (int)i;
      if (d == 0) break;
    }
  }
  return best;
}

std::shared_ptr<Pen> MakePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = width;
  p->color = color & 0xFFFFFF;
  return p;
}
std::shared_ptr<Brush> MakeBrush(bool null, COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->null = null;
  b->color = color & 0xFFFFFF;
  return b;
}

// Expects the index without SYS_COLOR_INDEX_FLAG, which the callers strip. An index not listed
// gives 0, which is black.
DWORD SysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
      return RGB(192, 192, 192);
    case COLOR_BACKGROUND:
      return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
      return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION:
      return RGB(128, 128, 128);
    case COLOR_MENU:
      return RGB(255, 255, 255);
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return RGB(0, 0, 0);
    case COLOR_MENUTEXT:
      return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT:
      return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
      return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER:
      return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER:
      return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE:
      return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BTNFACE:
      return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
      return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
      return RGB(128, 128, 128);
    case COLOR_BTNTEXT:
      return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
      return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
      return RGB(0, 0, 0);
    case COLOR_3DLIGHT:
      return RGB(224, 224, 224);
    case COLOR_INFOTEXT:
      return RGB(0, 0, 0);
    case COLOR_INFOBK:
      return RGB(255, 255, 225);
    case COLOR_STATIC:
      return RGB(255, 255, 255);
    case COLOR_STATICTEXT:
      return RGB(0, 0, 0);
    default:
      return 0;
  }
}

void MakeStock() {
  Table& t = T();
  // defaultBitmap is set last, so it marks the whole set as made and later calls return here.
  if (t.defaultBitmap) return;
  auto stock = [&](int i, std::shared_ptr<Object> o) {
    // The flag makes DeleteObject leave the object alone, so the handles kept in the table stay
    // valid for the life of the process.
    o->stock = true;
    t.stock[i] = Insert(o);
  };
  stock(WHITE_BRUSH, MakeBrush(false, RGB(255, 255, 255)));
  stock(LTGRAY_BRUSH, MakeBrush(false, RGB(192, 192, 192)));
  stock(GRAY_BRUSH, MakeBrush(false, RGB(128, 128, 128)));
  stock(DKGRAY_BRUSH, MakeBrush(false, RGB(64, 64, 64)));
  stock(BLACK_BRUSH, MakeBrush(false, RGB(0, 0, 0)));
  stock(NULL_BRUSH, MakeBrush(true, 0));
  stock(WHITE_PEN, MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
  stock(BLACK_PEN, MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
  stock(NULL_PEN, MakePen(PS_NULL, 1, 0));
  auto font = std::make_shared<Font>();
  font->lf = SystemFontLogFont();
  stock(SYSTEM_FONT, font);
  // Shared by the DCs that start out with it: the stock flag lets SelectObject put it into several
  // at once, which it refuses for other bitmaps.
  auto bm = NewBitmap(1, 1, Layout{}, false);
  bm->stock = true;
  t.defaultBitmap = Insert(bm);
}

// The system font is sized for the screen's DPI when the stock objects are made. A new device may
// have another screen, whose settings are written after the reset: the font is sized again when
// it is next asked for (the handle stays). Under Mutex().
bool g_systemFontStale = false;

// Only marks the font. Working out the size here would use the old screen's settings, as the new
// ones are not written yet.
void ForgetSystemFontSize() {
  Guard g(Mutex());
  g_systemFontStale = true;
}

// Under Mutex().
void ResizeStaleSystemFont() {
  Table& t = T();
  // If the font has not been made yet the mark stays set, and the size is worked out after
  // MakeStock has run.
  if (!g_systemFontStale || !t.stock[SYSTEM_FONT]) return;
  g_systemFontStale = false;
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(t.stock[SYSTEM_FONT]));
  if (it == t.objects.end() || it->second->kind != Kind::Font) return;
  // Changed in place, so DCs that already hold the font get the new size too, without selecting it
  // again.
  auto* font = static_cast<Font*>(it->second.get());
  font->lf = SystemFontLogFont();
  // Cleared together with the change of lf, so that nothing realized for the old size stays in
  // use.
  font->realized = nullptr;
}

// The value does not matter; initialising it registers the callback when the program starts.
const bool kForgetsSystemFontSize = nvbase::AddDeviceReset(&ForgetSystemFontSize);

// Tells the two failures apart through the last error: a zero or negative side is a bad parameter,
// a side or area that is too large counts as lack of memory. NewBitmap has the same limits but
// sets no error.
bool CheckSize(int w, int h) {
  if (w <= 0 || h <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (w > kMaxSide || h > kMaxSide || (uint64_t)w * (uint64_t)h * 4 > kMaxBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

}  // namespace

// Guards the handle table and the objects in it. It is recursive, so a call that holds it may call
// another that locks it as well. Never destroyed, like the table.
std::recursive_mutex& Mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Call under Mutex(). The counter only goes up, so the handle of a deleted object is not handed
// out again for a new one. The table keeps a reference until Remove.
HGDIOBJ Insert(const std::shared_ptr<Object>& obj) {
  Table& t = T();
  uintptr_t h = t.next++;
  t.objects[h] = obj;
  return reinterpret_cast<HGDIOBJ>(h);
}

// Returns a reference of its own, so the object outlives a Remove for as long as the caller keeps
// it. Null is never issued as a handle and is not found.
std::shared_ptr<Object> Find(const void* handle) {
  Table& t = T();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

// Drops only the table's reference. The object is destroyed when the last DC or caller holding it
// lets go.
void Remove(const void* handle) { T().objects.erase(reinterpret_cast<uintptr_t>(handle)); }

// Sets the last error itself, so callers need only return their failure value.
std::shared_ptr<Dc> GetDc(HDC hdc) {
  auto dc = FindAs<Dc>(hdc, Kind::Dc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Does not check the index; GetStockObject does that for programs. MakeStock has to come first,
// because the resize works on the font it makes.
HGDIOBJ Stock(int index) {
  MakeStock();
  if (index == SYSTEM_FONT) ResizeStaleSystemFont();
  return T().stock[index];
}

HGDIOBJ DefaultBitmap() {
  MakeStock();
  return T().defaultBitmap;
}

// A DC keeps both the handle, which SelectObject hands back later, and the object itself, which
// drawing can use without a lookup. The bitmap is not set here.
void InitDc(Dc& dc) {
  MakeStock();
  ResizeStaleSystemFont();
  Table& t = T();
  dc.penH = t.stock[BLACK_PEN];
  dc.pen = FindAs<Pen>(dc.penH, Kind::Pen);
  dc.brushH = t.stock[WHITE_BRUSH];
  dc.brush = FindAs<Brush>(dc.brushH, Kind::Brush);
  dc.fontH = t.stock[SYSTEM_FONT];
  dc.font = FindAs<Font>(dc.fontH, Kind::Font);
}

void ReleaseDcSelections(Dc& dc) {
  // SelectObject counts selections for memory DCs only, so only those are counted down. A count
  // left too high would keep the bitmap from being deleted or selected elsewhere.
  if (dc.memory && dc.bitmap) --dc.bitmap->selections;
  dc.bitmap.reset();
  dc.pen.reset();
  dc.brush.reset();
  dc.font.reset();
}

// ---- bitmaps --------------------------------------------------------------------------------

Bitmap::~Bitmap() {
  // The surface draws straight into this object's pixels. The body runs before the members are
  // destroyed, so the surface goes while its buffer still exists.
  if (surface_) cairo_surface_destroy(surface_);
}

// Returns null without setting the last error, which is left to the caller. The stride in the
// given layout is ignored and worked out here.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, const Layout& layout, bool dib) {
  // Sizes come from pictures and from programs: bounded here, whoever asks.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      (uint64_t)width * (uint64_t)height * 4 > kMaxBytes) {
    return nullptr;
  }
  auto bm = std::make_shared<Bitmap>();
  bm->width = width;
  bm->height = height;
  bm->dib = dib;
  bm->layout = layout;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which makes 4 words or 16 bytes.
  // The 64-bit product keeps the sum from overflowing.
  bm->layout.stride = (int)((((int64_t)width * layout.bpp + 31) / 32) * 4);
  // Ten pixels take 2 bytes a row here, where the rule above would give 4.
  if (!dib && layout.bpp == 1) {
    // Device bitmaps of one bit keep rows of whole words, as CreateBitmap's bits do.
    bm->layout.stride = ((width + 15) / 16) * 2;
  }
  size_t bytes = (size_t)bm->layout.stride * (size_t)height;
  bm->storage = nvbase::NewBuffer<uint8_t>(bytes);
  if (!bm->storage) return nullptr;
  std::memset(bm->storage.get(), 0, bytes);
  bm->bits = bm->storage.get();
  // In this layout the stored bytes already are working pixels, so px points at them and nothing
  // is ever copied. Otherwise px is a separate buffer that Load and Store keep in step with bits.
  // The test has to agree with Native(), by which those two decide to do nothing.
  bool native = layout.bpp == 32 && layout.topDown && !layout.bitfields;
  if (native) {
    bm->px = reinterpret_cast<uint32_t*>(bm->bits);
  } else {
    bm->work = nvbase::NewBuffer<uint32_t>((size_t)width * height);
    if (!bm->work) return nullptr;
    bm->px = bm->work.get();
    // Gives px the colour that zero bits stand for, which in a palette bitmap is entry 0 and need
    // not be black.
    bm->Load();
  }
  return bm;
}

// Rebuilds px (top row first, 0x00RRGGBB) from bits. Needed after bits have been written directly.
// Drawing that has not been through Store is overwritten.
void Bitmap::Load() {
  if (Native()) return;
  // cairo must finish pending drawing before its pixels are touched directly, and must be told
  // afterwards that they changed.
  if (surface_) cairo_surface_flush(surface_);
  const Layout& L = layout;
  int rs[3], rn[3];
  for (int c = 0; c < 3; ++c) {
    rs[c] = MaskShift(L.masks[c]);
    rn[c] = MaskBits(L.masks[c]);
  }
  for (int y = 0; y < height; ++y) {
    // Bottom-up bitmaps store the last row first: with a height of 3, row 0 of the picture is
    // stored row 2.
    const uint8_t* row = bits + (size_t)(L.topDown ? y : height - 1 - y) * L.stride;
    uint32_t* out = px + (size_t)y * width;
    for (int x = 0; x < width; ++x) {
      uint32_t p = 0;
      switch (L.bpp) {
        case 32: {
          uint32_t v;
          // Copied rather than read through a cast pointer, which avoids alignment and aliasing
          // trouble.
          std::memcpy(&v, row + 4 * x, 4);
          if (L.bitfields) {
            p = (Scale8((v & L.masks[0]) >> rs[0], rn[0]) << 16) |
                (Scale8((v & L.masks[1]) >> rs[1], rn[1]) << 8) |
                Scale8((v & L.masks[2]) >> rs[2], rn[2]);
          } else {
            // The top byte comes along unchanged; the RGB24 surface ignores it.
            p = v;
          }
          break;
        }
        case 24:
          // Stored as blue, green, red.
          p = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
          break;
        case 16: {
          uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
          p = (Scale8((v & L.masks[0]) >> rs[0], rn[0]) << 16) |
              (Scale8((v & L.masks[1]) >> rs[1], rn[1]) << 8) |
              Scale8((v & L.masks[2]) >> rs[2], rn[2]);
          break;
        }
        default: {
          int per = 8 / L.bpp;
          // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 0 shifts by 4 and
          // x = 1 by 0.
          int shift = 8 - L.bpp * (x % per + 1);
          int idx = (row[x / per] >> shift) & ((1 << L.bpp) - 1);
          // An index past the end of a short palette leaves the pixel black.
          if ((size_t)idx < L.palette.size()) {
            const RGBQUAD& q = L.palette[idx];
            p = (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
          }
          break;
        }
      }
      out[x] = p;
    }
  }
  if (surface_) cairo_surface_mark_dirty(surface_);
}

// The reverse of Load: writes px back to bits, to be called after drawing when the stored bytes
// will be read. Shallow formats lose detail in bits, while px keeps its full colours until the
// next Load. px is only read, so cairo needs a flush but no dirty mark.
void Bitmap::Store() {
  if (Native()) return;
  if (surface_) cairo_surface_flush(surface_);
  const Layout& L = layout;
  int rs[3], rn[3];
  for (int c = 0; c < 3; ++c) {
    rs[c] = MaskShift(L.masks[c]);
    rn[c] = MaskBits(L.masks[c]);
  }
  auto pack = [&](uint32_t p) {
    uint32_t v = 0;
    uint32_t ch[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    for (int c = 0; c < 3; ++c) {
      uint32_t n = (uint32_t)rn[c];
      // Rounds to the nearest level, so that a value expanded by Scale8 comes back unchanged: 132
      // to 5 bits is (4092 + 127) / 255 = 16. Channels wider than 8 bits are filled from the top.
      uint32_t q = n >= 8 ? ch[c] << (n - 8) : (ch[c] * ((1u << n) - 1) + 127) / 255;
      v |= (q << rs[c]) & L.masks[c];
    }
    return v;
  };
  // No 24-bit colour equals this, so the first pixel is always looked up. After that, a run of one
  // colour searches the palette once.
  uint32_t lastP = 0xFFFFFFFF;
  int lastIdx = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits + (size_t)(L.topDown ? y : height - 1 - y) * L.stride;
    const uint32_t* in = px + (size_t)y * width;
    for (int x = 0; x < width; ++x) {
      uint32_t p = in[x];
      switch (L.bpp) {
        case 32: {
          uint32_t v = L.bitfields ? pack(p) : p;
          std::memcpy(row + 4 * x, &v, 4);
          break;
        }
        case 24:
          row[3 * x] = p & 0xFF;
          row[3 * x + 1] = (p >> 8) & 0xFF;
          row[3 * x + 2] = (p >> 16) & 0xFF;
          break;
        case 16: {
          uint32_t v = pack(p);
          row[2 * x] = v & 0xFF;
          row[2 * x + 1] = (v >> 8) & 0xFF;
          break;
        }
        default: {
          uint32_t rgb = p & 0xFFFFFF;
          if (rgb != lastP) {
            lastP = rgb;
            lastIdx = NearestIndex(L.palette, rgb);
          }
          int per = 8 / L.bpp;
          int shift = 8 - L.bpp * (x % per + 1);
          uint8_t mask = (uint8_t)(((1 << L.bpp) - 1) << shift);
          // Replaces this pixel's bits and keeps its neighbours in the same byte: at 4 bits, index
          // 5 at x = 1 turns 0x30 into 0x35.
          row[x / per] = (uint8_t)((row[x / per] & ~mask) | ((lastIdx << shift) & mask));
          break;
        }
      }
    }
  }
}

// Made on first use and kept. It wraps px without copying, so drawing lands in the working pixels
// directly. The Bitmap owns it, and callers must not destroy it.
cairo_surface_t* Bitmap::Surface() {
  if (!surface_) {
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px),
                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
  }
  return surface_;
}

}  // namespace nvgdi

using namespace nvgdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  Guard g(Mutex());
  // A DC is optional and only checked for being valid; the bitmap's format does not depend on it.
  if (hdc && !GetDc(hdc)) return nullptr;
  // One zero side is enough: 0 x 50 gives a 1 x 1 bitmap. Negative sides go on to CheckSize and
  // are refused.
  if (cx == 0 || cy == 0) cx = cy = 1;
  if (!CheckSize(cx, cy)) return nullptr;
  auto bm = NewBitmap(cx, cy, Layout{}, false);
  if (!bm) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HBITMAP>(Insert(bm));
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  Guard g(Mutex());
  if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (nWidth == 0 || nHeight == 0) nWidth = nHeight = 1;
  if (!CheckSize(nWidth, nHeight)) return nullptr;
  Layout L;
  L.bpp = (int)nBitCount;
  if (nBitCount == 1) {
    // Bit 0 is black and bit 1 is white.
    L.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  }
  auto bm = NewBitmap(nWidth, nHeight, L, false);
  if (!bm) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpBits) {
    // Rows of the given bits are aligned to 2 bytes; 32-bit rows are that already.
    size_t rowBytes = nBitCount == 1 ? (size_t)((nWidth + 15) / 16) * 2 : (size_t)nWidth * 4;
    // rowBytes equals the stride NewBitmap chose for these two depths. lpBits must hold nHeight
    // such rows: a 1-bit row of 20 pixels takes 4 bytes.
    for (int y = 0; y < nHeight; ++y) {
      std::memcpy(bm->bits + (size_t)y * bm->layout.stride,
                  static_cast<const uint8_t*>(lpBits) + y * rowBytes, rowBytes);
    }
    // The copy went into bits, so px has to be rebuilt where it is a separate buffer.
    bm->Load();
  }
  return static_cast<HBITMAP>(Insert(bm));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset) {
  Guard g(Mutex());
  // Cleared first, so that every failure below leaves the caller with null rather than an old
  // pointer.
  if (ppvBits) *ppvBits = nullptr;
  if (hdc && !GetDc(hdc)) return nullptr;
  if (!pbmi || hSection || offset != 0 || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  int bpp = h.biBitCount;
  bool bppOk = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  bool compOk =
      h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32));
  // The lowest LONG is refused because it has no positive counterpart, so negating it below would
  // overflow.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == (LONG)0x80000000 || h.biPlanes != 1 || !bppOk || !compOk) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int width = h.biWidth;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!CheckSize(width, height)) return nullptr;
  Layout L;
  L.bpp = bpp;
  // A negative height means that the first row in memory is the top one.
  L.topDown = h.biHeight < 0;
  const uint8_t* after = reinterpret_cast<const uint8_t*>(pbmi) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    L.bitfields = true;
    // Version 4 and 5 headers carry the masks inside; the plain header is followed by them.
    const uint8_t* m = h.biSize >= 52 ? reinterpret_cast<const uint8_t*>(pbmi) + 40 : after;
    std::memcpy(L.masks, m, sizeof L.masks);
    // Each colour needs at least one bit of its own; an empty mask would make that channel read as
    // 0.
    if (!L.masks[0] || !L.masks[1] || !L.masks[2]) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else if (bpp == 16) {
    // Uncompressed 16-bit pixels are 5-5-5. Spelling out the masks lets Load and Store treat them
    // like any other masked format.
    L.bitfields = true;
    L.masks[0] = 0x7C00;
    L.masks[1] = 0x03E0;
    L.masks[2] = 0x001F;
  }
  if (bpp <= 8) {
    // A count of 0 stands for a full table, and a larger count than the depth can index is cut:
    // 300 colours at 8 bits become 256. The caller's memory must hold that many entries after the
    // header.
    DWORD n = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (n > (1u << bpp)) n = 1u << bpp;
    const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(after);
    L.palette.assign(colors, colors + n);
  }
  auto bm = NewBitmap(width, height, L, true);
  if (!bm) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The pointer belongs to the bitmap and is good only while that exists. What a program writes
  // there reaches px at once in the native layout; in others it takes a Load.
  if (ppvBits) *ppvBits = bm->bits;
  return static_cast<HBITMAP>(Insert(bm));
}

// ---- pens, brushes, colours ------------------------------------------------------------------

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  Guard g(Mutex());
  if (iStyle != PS_SOLID && iStyle != PS_DASH && iStyle != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A dashed pen is always one pixel wide; width 0 means one pixel.
  int width = cWidth < 1 || iStyle == PS_DASH ? 1 : cWidth;
  return static_cast<HPEN>(Insert(MakePen(iStyle, width, color)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Guard g(Mutex());
  return static_cast<HBRUSH>(Insert(MakeBrush(false, color)));
}

// Needs no lock, as the colours are constants.
DWORD GetSysColor(int nIndex) { return SysColor(nIndex & ~SYS_COLOR_INDEX_FLAG); }

HBRUSH GetSysColorBrush(int nIndex) {
  Guard g(Mutex());
  int i = nIndex & ~SYS_COLOR_INDEX_FLAG;
  // Checked before the index is used on the sysBrushes array.
  if (i < 0 || i > COLOR_STATICTEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = T();
  // Made on first request and then shared: the same index gives the same handle each time. Being
  // stock, the brush survives a DeleteObject.
  if (!t.sysBrushes[i]) {
    auto b = MakeBrush(false, SysColor(i));
    b->stock = true;
    t.sysBrushes[i] = Insert(b);
  }
  return static_cast<HBRUSH>(t.sysBrushes[i]);
}

HGDIOBJ GetStockObject(int i) {
  Guard g(Mutex());
  // The slots between NULL_PEN and SYSTEM_FONT are refused because MakeStock leaves them empty.
  if (i < 0 || i > SYSTEM_FONT || (i > NULL_PEN && i != SYSTEM_FONT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Stock(i);
}

// ---- regions ----------------------------------------------------------------------------------

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  Guard g(Mutex());
  auto r = std::make_shared<Region>();
  // The corners may come in any order: (10, 10, 0, 0) is the same region as (0, 0, 10, 10).
  RECT rc{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // An empty rectangle still gives a valid handle, to a region with no rectangles in it.
  if (!Empty(rc)) r->rects.push_back(rc);
  return static_cast<HRGN>(Insert(r));
}

HRGN CreateRectRgnIndirect(const RECT* lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// ---- describing, selecting, deleting ------------------------------------------------------------

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  Guard g(Mutex());
  std::shared_ptr<Object> o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // With no buffer the answer is the size needed. A buffer that is too small is left untouched and
  // gives 0, never a partial copy.
  auto give = [&](const void* data, int size) -> int {
    if (!pv) return size;
    if (c < size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(pv, data, (size_t)size);
    return size;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* bm = static_cast<Bitmap*>(o.get());
      BITMAP b{};
      b.bmWidth = bm->width;
      b.bmHeight = bm->height;
      b.bmWidthBytes = bm->dib ? bm->layout.stride : bm->width * bm->layout.bpp / 8;
      // The plain division falls short for 1-bit rows: 10 pixels would give 1 byte where the row
      // takes 2.
      if (!bm->dib && bm->layout.bpp == 1) b.bmWidthBytes = bm->layout.stride;
      b.bmPlanes = 1;
      b.bmBitsPixel = (WORD)bm->layout.bpp;
      // Only DIB sections show their memory to programs.
      b.bmBits = bm->dib ? bm->bits : nullptr;
      return give(&b, sizeof b);
    }
    case Kind::Font:
      return give(&static_cast<Font*>(o.get())->lf, sizeof(LOGFONTW));
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      // The pen's width travels in the x of the point; y is unused.
      LOGPEN lp{(UINT)p->style, POINT{p->width, 0}, p->color};
      return give(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      LOGBRUSH lb{b->null ? (UINT)BS_NULL : (UINT)BS_SOLID, b->color, 0};
      return give(&lb, sizeof lb);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

// Returns the handle that was selected before, so that the caller can put it back. The DC takes
// its own reference to the new object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return nullptr;
  std::shared_ptr<Object> o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case Kind::Pen:
      old = dc->penH;
      dc->penH = h;
      dc->pen = std::static_pointer_cast<Pen>(o);
      break;
    case Kind::Brush:
      old = dc->brushH;
      dc->brushH = h;
      dc->brush = std::static_pointer_cast<Brush>(o);
      break;
    case Kind::Font:
      old = dc->fontH;
      dc->fontH = h;
      dc->font = std::static_pointer_cast<Font>(o);
      break;
    case Kind::Bitmap: {
      auto bm = std::static_pointer_cast<Bitmap>(o);
      // Only a memory DC can be given another bitmap.
      if (!dc->memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // Selecting the DC's current bitmap again is allowed.
      if (bm != dc->bitmap && bm->selections > 0 && !bm->stock) {
        SetLastError(ERROR_BUSY);  // selected into another DC
        return nullptr;
      }
      old = dc->bitmapH;
      // Counted down before the new one is counted up, so reselecting the same bitmap leaves its
      // count as it was.
      if (dc->bitmap) --dc->bitmap->selections;
      dc->bitmapH = h;
      dc->bitmap = bm;
      ++bm->selections;
      break;
    }
    case Kind::Region:
      // A region becomes the clip and is not kept as a selection, so the result is SelectClipRgn's
      // code in place of an old handle.
      return reinterpret_cast<HGDIOBJ>((uintptr_t)SelectClipRgn(hdc, static_cast<HRGN>(h)));
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
  }
  if (dc->recording) Rec(*dc, "SelectObject(" + HandleText(h) + ")");
  return old;
}

// Reports the handle as it was selected. For a pen, brush or font deleted since, Find no longer
// knows that handle, though the DC still holds the object.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->penH;
    case OBJ_BRUSH:
      return dc->brushH;
    case OBJ_FONT:
      return dc->fontH;
    case OBJ_BITMAP:
      return dc->bitmapH;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ ho) {
  Guard g(Mutex());
  std::shared_ptr<Object> o = Find(ho);
  if (!o || o->kind == Kind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reported as a success with nothing deleted, and tested before the selection count, so a stock
  // bitmap in use does not give ERROR_BUSY.
  if (o->stock) return TRUE;
  // The caller must first select another bitmap into the DC or release the DC.
  if (o->kind == Kind::Bitmap && static_cast<Bitmap*>(o.get())->selections > 0) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // A pen, brush or font still selected lives on in its DC until that lets go of it.
  Remove(ho);
  return TRUE;
}
