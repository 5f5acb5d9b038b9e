// Device contexts: memory DCs, their attributes, clipping, device capabilities and the
// recording of calls for tests.
#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "platform/draw/gdi_internal.h"
#include "platform/draw/recording.h"
#include "platform/text/wtext.h"

namespace nvgdi {

// Keeps the state of device contexts and works out which pixels drawing through them may touch.
// Rectangles are half-open, and two coordinate systems meet here: the clip list is in the DC's own
// coordinates, while area, visible region and bitmap are in device pixels, with dc.origin between
// them. LocalClip joins these limits, and DeviceClip moves the result back to the device for
// BeginCairo, FillDevice and DrawArgb. The HDC functions lock Mutex(), look up the Dc, change or
// read it, and the attribute and clipping setters add a line of text to its record while recording
// is on.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The right and bottom edges lie outside, so of two rectangles sharing an edge only one holds a
// point on it. An empty list contains no point at all.
bool InClip(const std::vector<RECT>& clip, int x, int y) {
  for (const RECT& c : clip) {
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
  }
  return false;
}

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  // The result is built in a local first because out may point at a or b; LocalBounds passes the
  // same RECT as input and output.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that merely touch give zero width or height and count as not meeting. The output is
  // then all zeros, so a caller that ignores the return value still gets an empty rectangle.
  if (Empty(r)) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

// Appends what is left of a once b is cut out, as at most four pieces that do not overlap. The top
// and bottom bands take the full width of a, the side pieces only the height of the overlap.
// Cutting {2,3,6,7} out of {0,0,10,10} gives {0,0,10,3}, {0,7,10,10}, {0,3,2,7} and {6,3,10,7}. If
// b covers a, nothing is appended.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>* out) {
  RECT i;
  if (!Intersect(a, b, &i)) {
    // Without an overlap a survives whole, but an empty a is dropped so that the list's size stays
    // usable for RegionKind.
    if (!Empty(a)) out->push_back(a);
    return;
  }
  if (a.top < i.top) out->push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out->push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out->push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out->push_back(RECT{i.right, i.top, a.right, i.bottom});
}

namespace {

// The part of the device a DC covers, in its own coordinates.
RECT LocalBounds(const Dc& dc) {
  RECT r{0, 0, dc.bitmap ? dc.bitmap->width : 0, dc.bitmap ? dc.bitmap->height : 0};
  // The area is in device pixels, so it is cut to the bitmap before the origin is taken off. With
  // an 800x600 bitmap, area {100,50,300,250} and origin (100,50), the result is {0,0,200,200}.
  if (dc.hasArea) Intersect(r, dc.area, &r);
  return RECT{r.left - dc.origin.x, r.top - dc.origin.y, r.right - dc.origin.x,
              r.bottom - dc.origin.y};
}

// Judges by the number of rectangles alone, so a rectangular shape stored as two pieces is still
// reported as COMPLEXREGION.
int RegionKind(const std::vector<RECT>& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Where a window's DC may draw at all, in its own coordinates.
std::vector<RECT> LocalVisible(const Dc& dc, const RECT& bounds) {
  std::vector<RECT> out;
  // No visible region means the whole bounds are open. A region that is set but empty means the
  // opposite: the loop below adds nothing and the DC cannot draw.
  if (!dc.hasVisible) {
    if (!Empty(bounds)) out.push_back(bounds);
    return out;
  }
  for (const RECT& v : dc.visible) {
    RECT local{v.left - dc.origin.x, v.top - dc.origin.y, v.right - dc.origin.x,
               v.bottom - dc.origin.y};
    RECT i;
    if (Intersect(local, bounds, &i)) out.push_back(i);
  }
  return out;
}

// The clipping region as it applies (limited to the DC's bounds), in the DC's coordinates.
std::vector<RECT> LocalClip(const Dc& dc) {
  std::vector<RECT> visible = LocalVisible(dc, LocalBounds(dc));
  // hasClip is what tells "no clipping" from "clipped to nothing"; an empty clip list with the
  // flag set lets no pixel through.
  if (!dc.hasClip) return visible;
  std::vector<RECT> out;
  for (const RECT& r : dc.clip) {
    // Both lists are unions of rectangles, so their intersection is the union of the pairwise
    // ones. Overlapping input can give overlapping output.
    for (const RECT& v : visible) {
      RECT i;
      if (Intersect(r, v, &i)) out.push_back(i);
    }
  }
  return out;
}

const char* ModeName(int mode) {
  switch (mode) {
    case TRANSPARENT:
      return "TRANSPARENT";
    case OPAQUE:
      return "OPAQUE";
    default:
      return "?";
  }
}

}  // namespace

// Takes device coordinates, which LocalVisible later shifts by the origin. Unknown handles and
// memory DCs are ignored without an error.
void SetVisibleRegion(HDC hdc, const std::vector<RECT>& visible) {
  Guard g(Mutex());
  auto dc = FindAs<Dc>(hdc, Kind::Dc);
  if (!dc || dc->memory) return;
  dc->hasVisible = true;
  dc->visible = visible;
}

// LocalClip works in the DC's coordinates, so adding the origin here yields rectangles that can
// index the bitmap's pixels directly. They are already cut to the bitmap's size.
std::vector<RECT> DeviceClip(const Dc& dc) {
  std::vector<RECT> out = LocalClip(dc);
  for (RECT& r : out) {
    r.left += dc.origin.x;
    r.right += dc.origin.x;
    r.top += dc.origin.y;
    r.bottom += dc.origin.y;
  }
  return out;
}

// Brackets direct access to the bitmap's pixels: Load runs on entry, and Store runs at the end of
// the scope only if write was asked for. A DC without a bitmap makes both steps do nothing.
PixelScope::PixelScope(Dc& dc, bool write) : bitmap_(dc.bitmap.get()), write_(write) {
  if (bitmap_) bitmap_->Load();
}

PixelScope::~PixelScope() {
  if (bitmap_ && write_) bitmap_->Store();
}

cairo_t* BeginCairo(Dc& dc) {
  cairo_t* cr = cairo_create(dc.bitmap->Surface());
  // The rectangles go into one path and are clipped once, which gives their union. Clipping after
  // each one would leave only their common part.
  for (const RECT& r : DeviceClip(dc)) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  cairo_clip(cr);  // an empty path clips everything away
  // This must follow the clip, whose rectangles are in device pixels. From here on the caller
  // draws in the DC's coordinates.
  cairo_translate(cr, dc.origin.x, dc.origin.y);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

void EndCairo(Dc&, cairo_t* cr) {
  // The target is fetched before the context is destroyed, since cr cannot be used afterwards. The
  // flush finishes pending drawing so that the pixels can then be read directly.
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

// Here r is in device pixels, unlike the position given to DrawArgb. The pixel value is stored as
// it is, without blending.
void FillDevice(Dc& dc, const RECT& r, uint32_t pixel) {
  Bitmap& bm = *dc.bitmap;
  for (const RECT& c : DeviceClip(dc)) {
    RECT i;
    if (!Intersect(c, r, &i)) continue;
    for (int y = i.top; y < i.bottom; ++y) {
      std::fill(bm.px + (size_t)y * bm.width + i.left, bm.px + (size_t)y * bm.width + i.right,
                pixel);
    }
  }
}

// Position is in the DC's coordinates; argb holds width * height straight-alpha pixels with no
// padding between rows.
void DrawArgb(Dc& dc, int x, int y, int width, int height, const uint32_t* argb) {
  Bitmap& bm = *dc.bitmap;
  RECT dest{x + dc.origin.x, y + dc.origin.y, x + dc.origin.x + width, y + dc.origin.y + height};
  for (const RECT& c : DeviceClip(dc)) {
    RECT i;
    if (!Intersect(c, dest, &i)) continue;
    for (int yy = i.top; yy < i.bottom; ++yy) {
      // Source rows are counted from the unclipped top of the destination, so a picture that
      // starts above the clip is cut and not shifted: with dest.top = -3, device row 0 reads
      // source row 3.
      const uint32_t* s = argb + (size_t)(yy - dest.top) * width;
      uint32_t* d = bm.px + (size_t)yy * bm.width;
      for (int xx = i.left; xx < i.right; ++xx) {
        uint32_t sp = s[xx - dest.left];
        uint32_t a = sp >> 24;
        if (a == 0) continue;
        // Fully opaque pixels skip the mixing, and the mask clears the alpha byte, which the
        // bitmap's pixels do not carry.
        if (a == 255) {
          d[xx] = sp & 0xFFFFFF;
          continue;
        }
        uint32_t dp = d[xx];
        d[xx] = (MixChannel((sp >> 16) & 0xFF, (dp >> 16) & 0xFF, a) << 16) |
                (MixChannel((sp >> 8) & 0xFF, (dp >> 8) & 0xFF, a) << 8) |
                MixChannel(sp & 0xFF, dp & 0xFF, a);
      }
    }
  }
}

// ---- recording ---------------------------------------------------------------------------------

void Rec(Dc& dc, const std::string& text) {
  if (dc.recording) dc.record.push_back(text);
}

std::string RectText(const RECT& r) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "{%d,%d,%d,%d}", (int)r.left, (int)r.top, (int)r.right,
                (int)r.bottom);
  return buf;
}

std::string ColorText(COLORREF c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "RGB(%u,%u,%u)", (unsigned)GetRValue(c), (unsigned)GetGValue(c),
                (unsigned)GetBValue(c));
  return buf;
}

// A negative count means the text ends at its zero character; a null text gives an empty pair of
// quotes. Backslashes are escaped too, so a real line break and a typed \n stay different in the
// record.
std::string QuoteText(const WCHAR* text, int count) {
  std::u16string s;
  if (text) {
    if (count < 0) {
      s = text;
    } else {
      s.assign(text, (size_t)count);
    }
  }
  std::string out = "\"";
  // Works on UTF-8 bytes. The characters tested are ASCII and never occur inside a multi-byte
  // sequence, so other text passes through unchanged.
  for (char c : nvtext::ToUtf8(s)) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string HandleText(HGDIOBJ h) {
  std::shared_ptr<Object> o = Find(h);
  if (!o) return "null";
  char buf[160];
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o.get());
      const char* st = p->style == PS_NULL   ? "PS_NULL"
                       : p->style == PS_DASH ? "PS_DASH"
                                             : "PS_SOLID";
      std::snprintf(buf, sizeof buf, "pen %s %d %s", st, p->width, ColorText(p->color).c_str());
      return buf;
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o.get());
      return b->null ? "brush null" : "brush " + ColorText(b->color);
    }
    case Kind::Font: {
      const LOGFONTW& lf = static_cast<Font*>(o.get())->lf;
      std::snprintf(buf, sizeof buf, "font %s %d weight %d%s%s esc %d",
                    QuoteText(lf.lfFaceName, -1).c_str(), (int)lf.lfHeight, (int)lf.lfWeight,
                    lf.lfItalic ? " italic" : "", lf.lfUnderline ? " underline" : "",
                    (int)lf.lfEscapement);
      return buf;
    }
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o.get());
      std::snprintf(buf, sizeof buf, "bitmap %dx%d", b->width, b->height);
      return buf;
    }
    case Kind::Region:
      return "region";
    case Kind::Dc:
      return "dc";
  }
  return "?";
}

namespace {

bool g_watchTexts = false;

std::vector<DrawnText>& WatchedTexts() {
  // Allocated once and never freed, so the list has no destructor that could run at exit while it
  // is still in use.
  static auto* texts = new std::vector<DrawnText>;
  return *texts;
}

}  // namespace

// Clears the list when switching off as well as on, so TakeDrawnTexts has to come before
// WatchDrawnTexts(false).
void WatchDrawnTexts(bool on) {
  Guard g(Mutex());
  g_watchTexts = on;
  WatchedTexts().clear();
}

std::vector<DrawnText> TakeDrawnTexts() {
  Guard g(Mutex());
  std::vector<DrawnText> out;
  // The swap hands over the texts and leaves an empty list; watching itself stays on.
  out.swap(WatchedTexts());
  return out;
}

// Takes no lock itself, although it uses the list that the functions above guard with Mutex(), so
// the caller has to hold it. The rectangles passed in are in the DC's coordinates and are stored
// in device pixels.
void KeepDrawnText(const Dc& dc, const WCHAR* text, int count, const RECT* box, const RECT& ink,
                   UINT format, bool shortened) {
  if (!g_watchTexts) return;
  auto device = [&dc](RECT r) {
    return RECT{r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x, r.bottom + dc.origin.y};
  };
  DrawnText t;
  // Unlike in QuoteText, a negative count here means no characters, not a zero-terminated text.
  t.text.assign(text ? text : u"", text ? (size_t)std::max(count, 0) : 0);
  if (dc.hasArea) t.bounds = dc.area;
  else if (dc.bitmap) t.bounds = RECT{0, 0, dc.bitmap->width, dc.bitmap->height};
  // The bounds must be filled in before this, as they stand in for a missing box. They are in
  // device pixels already and need no shift.
  t.box = box ? device(*box) : t.bounds;
  t.ink = device(ink);
  t.format = format;
  t.shortened = shortened;
  t.screen = !dc.memory;
  WatchedTexts().push_back(std::move(t));
}

void StartRecording(HDC hdc) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (dc) dc->recording = true;
}

std::vector<std::string> TakeRecording(HDC hdc) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  std::vector<std::string> out;
  // Empties the record but leaves recording on, so successive calls return successive stretches of
  // the log.
  if (dc) out.swap(dc->record);
  return out;
}

}  // namespace nvgdi

using namespace nvgdi;

HDC CreateCompatibleDC(HDC hdc) {
  Guard g(Mutex());
  auto dc = std::make_shared<Dc>();
  if (hdc) {
    auto ref = GetDc(hdc);
    // A handle that is given but unknown fails; only a null one falls back to the screen's
    // settings.
    if (!ref) return nullptr;
    dc->caps = ref->caps;
  } else {
    dc->caps = nvgdi::ReadScreenSettings();
  }
  dc->memory = true;
  InitDc(*dc);
  dc->bitmapH = DefaultBitmap();
  dc->bitmap = FindAs<Bitmap>(dc->bitmapH, Kind::Bitmap);
  // The default bitmap is counted as selected, just like one the program selects itself.
  ++dc->bitmap->selections;
  return reinterpret_cast<HDC>(Insert(dc));
}

BOOL DeleteDC(HDC hdc) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  // Only memory DCs can be deleted here; a window's DC stays as it is and the call fails.
  if (!dc->memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Selections are released while the DC is still registered and its fields are intact; Remove
  // comes last.
  ReleaseDcSelections(*dc);
  Remove(hdc);
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return 0;
  const nvgdi::ScreenSettings& s = dc->caps;
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Millimetres: 254 is an inch in tenths of a millimetre, and adding 5 rounds the final
      // division. 800 pixels at 96 dpi give 2116 tenths, then 212.
      return (s.width * 254 / s.dpiX + 5) / 10;
    case VERTSIZE:
      return (s.height * 254 / s.dpiY + 5) / 10;
    case HORZRES:
      return s.width;
    case VERTRES:
      return s.height;
    case BITSPIXEL:
      return s.bitsPerPixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
      return s.dpiX;
    case LOGPIXELSY:
      return s.dpiY;
    case SHADEBLENDCAPS:
      return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_GRAD_RECT;
    default:
      return 0;
  }
}

// ---- attributes ------------------------------------------------------------------------------

namespace {

// One attribute of a DC: its value, or failed for a DC that does not exist.
template <class T>
T GetAttribute(HDC hdc, T nvgdi::Dc::*field, std::type_identity_t<T> failed) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  return dc ? (*dc).*field : failed;
}

// Sets one attribute of a DC once valid(value) holds (else ERROR_INVALID_PARAMETER and failed)
// and records the call; the previous value, or failed for a DC that does not exist.
template <class T, class Valid>
T SetAttribute(HDC hdc, T nvgdi::Dc::*field, std::type_identity_t<T> value,
               std::type_identity_t<T> failed, const std::string& call, Valid valid) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return failed;
  // Checked before anything changes, so a refused value leaves both the attribute and the record
  // untouched.
  if (!valid(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return failed;
  }
  T old = (*dc).*field;
  (*dc).*field = value;
  Rec(*dc, call);
  return old;
}

constexpr auto Any = [](auto) { return true; };

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // Masking off the top byte keeps a stored colour from ever equalling CLR_INVALID, so the
  // previous value returned cannot be mistaken for a failure.
  return SetAttribute(hdc, &Dc::text, color & 0xFFFFFF, CLR_INVALID,
                      "SetTextColor(" + ColorText(color) + ")", Any);
}

COLORREF GetTextColor(HDC hdc) { return GetAttribute(hdc, &Dc::text, CLR_INVALID); }

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return SetAttribute(hdc, &Dc::bk, color & 0xFFFFFF, CLR_INVALID,
                      "SetBkColor(" + ColorText(color) + ")", Any);
}

COLORREF GetBkColor(HDC hdc) { return GetAttribute(hdc, &Dc::bk, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode) {
  // ModeName's "?" never gets into a record, since the check refuses the same modes that it does
  // not know.
  return SetAttribute(hdc, &Dc::bkMode, mode, 0, std::string("SetBkMode(") + ModeName(mode) + ")",
                      [](int m) { return m == TRANSPARENT || m == OPAQUE; });
}

int GetBkMode(HDC hdc) { return GetAttribute(hdc, &Dc::bkMode, 0); }

UINT SetTextAlign(HDC hdc, UINT align) {
  return SetAttribute(hdc, &Dc::align, align, static_cast<UINT>(GDI_ERROR),
                      "SetTextAlign(" + std::to_string(align) + ")", Any);
}

UINT GetTextAlign(HDC hdc) { return GetAttribute(hdc, &Dc::align, static_cast<UINT>(GDI_ERROR)); }

int SetStretchBltMode(HDC hdc, int mode) {
  return SetAttribute(hdc, &Dc::stretchMode, mode, 0,
                      "SetStretchBltMode(" + std::to_string(mode) + ")",
                      [](int m) { return m >= BLACKONWHITE && m <= HALFTONE; });
}

int GetStretchBltMode(HDC hdc) { return GetAttribute(hdc, &Dc::stretchMode, 0); }

// ---- clipping ----------------------------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN hrgn) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return RGN_ERROR;
  if (!hrgn) {
    dc->hasClip = false;
    dc->clip.clear();
    Rec(*dc, "SelectClipRgn(null)");
    return SIMPLEREGION;
  }
  auto rgn = FindAs<Region>(hrgn, Kind::Region);
  if (!rgn) {
    SetLastError(ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  dc->hasClip = true;
  // The rectangles are copied, so the DC does not follow later changes to the region. They are
  // kept uncut; LocalClip limits them at each use.
  dc->clip = rgn->rects;
  std::string t = "SelectClipRgn(";
  for (size_t i = 0; i < rgn->rects.size(); ++i) t += (i ? "," : "") + RectText(rgn->rects[i]);
  Rec(*dc, t + ")");
  return RegionKind(LocalClip(*dc));
}

namespace {

// A change of clipping starts from the whole DC when it had none.
void StartClip(Dc& dc) {
  if (dc.hasClip) return;
  // Without this start, intersecting or subtracting would work on an empty list and leave the DC
  // unable to draw.
  dc.clip = {LocalBounds(dc)};
  dc.hasClip = true;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return RGN_ERROR;
  RECT r{left, top, right, bottom};
  StartClip(*dc);
  std::vector<RECT> out;
  for (const RECT& c : dc->clip) {
    RECT i;
    // Pieces that miss the rectangle vanish, and if none remains the DC is clipped to nothing
    // while hasClip stays true.
    if (Intersect(c, r, &i)) out.push_back(i);
  }
  dc->clip = out;
  Rec(*dc, "IntersectClipRect(" + RectText(r) + ")");
  return RegionKind(LocalClip(*dc));
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return RGN_ERROR;
  RECT r{left, top, right, bottom};
  StartClip(*dc);
  std::vector<RECT> out;
  // Each existing piece is cut separately and may turn into up to four, so repeated exclusions
  // make the list longer.
  for (const RECT& c : dc->clip) Subtract(c, r, &out);
  dc->clip = out;
  Rec(*dc, "ExcludeClipRect(" + RectText(r) + ")");
  return RegionKind(LocalClip(*dc));
}

int GetClipBox(HDC hdc, LPRECT lprect) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc || !lprect) {
    // For an unknown DC the last error stays as GetDc left it; only a missing output pointer is
    // reported here.
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  std::vector<RECT> rects = LocalClip(*dc);
  // When nothing is visible the box stays all zeros and the result is NULLREGION, which is not an
  // error.
  RECT box{};
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (i == 0) {
      box = r;
    } else {
      box.left = std::min(box.left, r.left);
      box.top = std::min(box.top, r.top);
      box.right = std::max(box.right, r.right);
      box.bottom = std::max(box.bottom, r.bottom);
    }
  }
  *lprect = box;
  return RegionKind(rects);
}
