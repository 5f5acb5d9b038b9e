// Inside the drawing area: the object table, bitmaps, device contexts and the helpers the
// area's sources share. Not for the suite.
//
// One process-wide recursive lock guards every object and every drawing call: drawing is done in
// small steps and a program's threads rarely draw at the same moment, so a finer scheme would buy
// nothing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/draw/screen_settings.h"

namespace nvgdi {

std::recursive_mutex& Mutex();
typedef std::lock_guard<std::recursive_mutex> Guard;

enum class Kind : uint8_t { Dc, Bitmap, Pen, Brush, Font, Region };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  const Kind kind;
  bool stock = false;
};

// How a bitmap's own bits are laid out.
struct Layout {
  int bpp = 32;  // 1, 4, 8, 16, 24 or 32
  bool topDown = true;
  int stride = 0;  // bytes from one row to the next
  bool bitfields = false;
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue (16 and 32 bits)
  std::vector<RGBQUAD> palette;                              // 1, 4 and 8 bits
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override;

  int width = 0;
  int height = 0;
  bool dib = false;  // a DIB section: the program reads and writes its bits
  Layout layout;
  uint8_t* bits = nullptr;  // the bitmap's own bits, laid out as layout says
  std::unique_ptr<uint8_t[]> storage;
  // The pixels drawing works on: 32 bits, top-down, width * 4 bytes a row, 0x00RRGGBB. They are
  // the bits themselves when the layout is that one; otherwise a working copy converted from the
  // bits before and back after every operation, so the program's own changes are always seen.
  uint32_t* px = nullptr;
  std::unique_ptr<uint32_t[]> work;
  int selections = 0;  // DCs that have it selected

  bool Native() const { return px == reinterpret_cast<uint32_t*>(bits); }
  void Load();   // bits -> px
  void Store();  // px -> bits
  // A Cairo surface over px, made on first use. Cairo sees the pixels as opaque RGB.
  cairo_surface_t* Surface();

 private:
  cairo_surface_t* surface_ = nullptr;
};

// Makes a bitmap of the layout (the stride is computed); null when it is too large.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, const Layout& layout, bool dib);

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool null = false;
  COLORREF color = 0;
};

struct RealizedFont;  // text.cpp

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW lf{};
  // The face and size found for the LOGFONT, found on first use and again after the added
  // fonts change.
  std::shared_ptr<RealizedFont> realized;
  uint64_t generation = 0;
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  std::vector<RECT> rects;  // disjoint
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  bool memory = false;  // from CreateCompatibleDC; otherwise the screen's or a window's
  std::shared_ptr<Bitmap> bitmap;
  HGDIOBJ bitmapH = nullptr;
  std::shared_ptr<Pen> pen;
  HGDIOBJ penH = nullptr;
  std::shared_ptr<Brush> brush;
  HGDIOBJ brushH = nullptr;
  std::shared_ptr<Font> font;
  HGDIOBJ fontH = nullptr;
  // A window's DC: where the window's 0, 0 lies on the screen and the part of the screen it
  // covers (device coordinates). A memory DC draws on the whole of its bitmap.
  POINT origin{};
  bool hasArea = false;
  RECT area{};
  // A window's DC also keeps to where the window shows: device rectangles, disjoint.
  bool hasVisible = false;
  std::vector<RECT> visible;
  // The clipping region in the DC's own coordinates.
  bool hasClip = false;
  std::vector<RECT> clip;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  int stretchMode = BLACKONWHITE;
  POINT pos{};
  nvgdi::ScreenSettings caps;
  bool recording = false;
  std::vector<std::string> record;
};

// ---- the object table (objects.cpp) ----------------------------------------------------------
HGDIOBJ Insert(const std::shared_ptr<Object>& obj);
std::shared_ptr<Object> Find(const void* handle);
void Remove(const void* handle);
template <class T>
std::shared_ptr<T> FindAs(const void* handle, Kind kind) {
  std::shared_ptr<Object> o = Find(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
// The DC of a handle; null with ERROR_INVALID_HANDLE.
std::shared_ptr<Dc> GetDc(HDC hdc);
// Stock objects and the 1 x 1 bitmap every memory DC starts with.
HGDIOBJ Stock(int index);
HGDIOBJ DefaultBitmap();
// Selects the stock pen, brush and font into a new DC.
void InitDc(Dc& dc);
// Releases a DC's selections (its bitmap becomes free for another DC).
void ReleaseDcSelections(Dc& dc);

// ---- clipping (dc.cpp) -----------------------------------------------------------------------
// The device rectangles a DC may draw in: the bitmap, the window's area and the clipping
// region, intersected.
std::vector<RECT> DeviceClip(const Dc& dc);
bool Intersect(const RECT& a, const RECT& b, RECT* out);
bool Empty(const RECT& r);
// Whether the device point lies in one of the clip rectangles.
bool InClip(const std::vector<RECT>& clip, int x, int y);
// a - b as up to four disjoint rectangles appended to out.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>* out);

// ---- drawing helpers ------------------------------------------------------------------------
// Brings a DC's bitmap into its working pixels for an operation and back afterwards.
class PixelScope {
 public:
  explicit PixelScope(Dc& dc, bool write = true);
  ~PixelScope();
  PixelScope(const PixelScope&) = delete;
  PixelScope& operator=(const PixelScope&) = delete;

 private:
  Bitmap* bitmap_;
  bool write_;
};

// A Cairo context on the DC's pixels, clipped and placed for the DC's coordinates, without
// anti-aliasing. Destroy with EndCairo.
cairo_t* BeginCairo(Dc& dc);
void EndCairo(Dc& dc, cairo_t* cr);

inline uint32_t PixelOf(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorOf(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
// x * y / 255 rounded to the nearest, for x, y in 0..255; also (s * a + d * (255 - a)) / 255
// when given the sum. t + 128 ... see AlphaBlend in gdi.h.
inline uint32_t Div255(uint32_t x) {
  uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t MixChannel(uint32_t s, uint32_t d, uint32_t a) {
  return Div255(s * a + d * (255 - a));
}

// Fills device rectangle r (clipped to the DC) with a pixel value.
void FillDevice(Dc& dc, const RECT& r, uint32_t pixel);

// Draws straight (not premultiplied) ARGB pixels (0xAARRGGBB) at x, y of the DC, mixing by
// their alpha with MixChannel. Used by the imaging API.
void DrawArgb(Dc& dc, int x, int y, int width, int height, const uint32_t* argb);

// ---- recording -------------------------------------------------------------------------------
void Rec(Dc& dc, const std::string& text);
// Keeps a drawn text while drawn texts are watched (recording.h); box and ink in the DC's own
// coordinates, box null for none.
void KeepDrawnText(const Dc& dc, const WCHAR* text, int count, const RECT* box, const RECT& ink,
                   UINT format, bool shortened);
std::string RectText(const RECT& r);
std::string ColorText(COLORREF c);
std::string QuoteText(const WCHAR* text, int count);
std::string HandleText(HGDIOBJ h);  // "pen PS_SOLID 1 RGB(0,0,0)", "bitmap 16x16", ...

// ---- text (text.cpp) -------------------------------------------------------------------------
// The system font's LOGFONT.
LOGFONTW SystemFontLogFont();

// ---- screen (screen.cpp of this area) --------------------------------------------------------
// The DC of the program's screen, or of a window placed at origin and covering area.
HDC CreateScreenDc(const nvgdi::ScreenSettings& settings, POINT origin, const RECT* area);
bool ReleaseScreenDc(HDC hdc);
// Limits a window's DC to where its window shows (device rectangles; dc.cpp).
void SetVisibleRegion(HDC hdc, const std::vector<RECT>& visible);
// Writes the program's screen as a PNG file (through a temporary file beside it).
bool WriteScreenPng(const std::string& path);
// Writes 32-bit pixels (0x00RRGGBB, top-down) as an RGB PNG file.
bool WritePng(const std::string& path, const uint32_t* px, int width, int height);

}  // namespace nvgdi
