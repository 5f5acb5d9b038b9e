// Lines and shapes. Lines of one pixel are drawn pixel by pixel (each segment leaves out its last
// point, dashes fill their gaps with the background colour in OPAQUE mode); wider pens, curves
// and fills go through Cairo without anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/draw/gdi_internal.h"

namespace nvgdi {
namespace {

constexpr int kDashOn = 18;
constexpr int kDashOff = 6;

bool PenVisible(const Dc& dc) { return dc.pen && dc.pen->style != PS_NULL; }
bool BrushVisible(const Dc& dc) { return dc.brush && !dc.brush->null; }

void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// One-pixel lines through the pixels of their points, in the DC's coordinates.
class ThinLine {
 public:
  explicit ThinLine(Dc& dc) : dc_(dc), clip_(DeviceClip(dc)), bm_(*dc.bitmap) {
    pen_ = PixelOf(dc.pen->color);
    gap_ = PixelOf(dc.bk);
    dashed_ = dc.pen->style == PS_DASH;
    opaque_ = dc.bkMode == OPAQUE;
  }

  // From (x0, y0) up to but not including (x1, y1).
  void Segment(int x0, int y0, int x1, int y1) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
      Plot(x, y);
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }

  void Plot(int x, int y) {
    bool on = true;
    if (dashed_) {
      on = step_ % (kDashOn + kDashOff) < kDashOn;
      ++step_;
      if (!on && !opaque_) return;
    }
    int dx = x + dc_.origin.x, dy = y + dc_.origin.y;
    if (InClip(clip_, dx, dy)) bm_.px[(size_t)dy * bm_.width + dx] = on ? pen_ : gap_;
  }

 private:
  Dc& dc_;
  std::vector<RECT> clip_;
  Bitmap& bm_;
  uint32_t pen_ = 0, gap_ = 0;
  bool dashed_ = false, opaque_ = false;
  int step_ = 0;
};

// A wide pen's stroke (the path already lies on the pixels' centres or edges).
void WideStroke(Dc& dc, cairo_t* cr) {
  cairo_set_line_width(cr, dc.pen->width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  SetSource(cr, dc.pen->color);
  cairo_stroke(cr);
}

// The offset that puts a wide pen's path on pixel centres.
double WideOffset(const Dc& dc) { return (dc.pen->width % 2) ? 0.5 : 0.0; }

// Lines through points: the last point is left out unless closed.
void Lines(Dc& dc, const POINT* pts, int n, bool closed) {
  if (!PenVisible(dc) || n < 2) return;
  if (dc.pen->width <= 1) {
    PixelScope scope(dc);
    ThinLine line(dc);
    for (int i = 0; i + 1 < n; ++i) line.Segment(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
    if (closed) line.Segment(pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y);
    return;
  }
  PixelScope scope(dc);
  cairo_t* cr = BeginCairo(dc);
  double off = WideOffset(dc);
  cairo_move_to(cr, pts[0].x + off, pts[0].y + off);
  for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x + off, pts[i].y + off);
  if (closed) cairo_close_path(cr);
  WideStroke(dc, cr);
  EndCairo(dc, cr);
}

// The path of an ellipse inscribed in the box.
void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
  double rx = (r - l) / 2, ry = (b - t) / 2;
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, l + rx, t + ry);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// The path of a rectangle with corners rounded by ellipses of cw x ch.
void RoundPath(cairo_t* cr, double l, double t, double r, double b, double cw, double ch) {
  double rx = std::min(cw / 2, (r - l) / 2), ry = std::min(ch / 2, (b - t) / 2);
  if (r <= l || b <= t) return;
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  cairo_new_sub_path(cr);
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  corner(r - rx, t + ry, -M_PI / 2);
  corner(r - rx, b - ry, 0);
  corner(l + rx, b - ry, M_PI / 2);
  corner(l + rx, t + ry, M_PI);
  cairo_close_path(cr);
}

// Fills and outlines a closed shape. path(cr, inset) adds the shape's path for a box shrunk by
// inset on every side (the fill) or by half a pixel (a one-pixel outline's centre line).
template <class PathFn>
void Shape(Dc& dc, RECT box, PathFn path) {
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  bool pen = PenVisible(dc);
  PixelScope scope(dc);
  cairo_t* cr = BeginCairo(dc);
  if (BrushVisible(dc)) {
    // Without a pen the shape is one pixel smaller to the right and bottom.
    RECT f = box;
    if (!pen) {
      f.right -= 1;
      f.bottom -= 1;
    }
    path(cr, f.left, f.top, f.right, f.bottom);
    SetSource(cr, dc.brush->color);
    cairo_fill(cr);
  }
  if (pen) {
    double w = dc.pen->width;
    // The outline runs inside the box: its centre line lies half the pen inside.
    double in = w <= 1 ? 0.5 : w / 2;
    path(cr, box.left + in, box.top + in, box.right - in, box.bottom - in);
    cairo_set_line_width(cr, w);
    if (dc.pen->style == PS_DASH) {
      double dash[2] = {(double)kDashOn, (double)kDashOff};
      cairo_set_dash(cr, dash, 2, 0);
    }
    SetSource(cr, dc.pen->color);
    cairo_stroke(cr);
  }
  EndCairo(dc, cr);
}

std::string PointsText(const char* name, const POINT* pts, int n) {
  std::string s = name;
  s += "(";
  for (int i = 0; i < n; ++i) {
    s += (i ? " " : "") + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
  }
  return s + ")";
}

std::string BoxText(const char* name, int l, int t, int r, int b) {
  return std::string(name) + "(" + RectText(RECT{l, t, r, b}) + ")";
}

}  // namespace
}  // namespace nvgdi

using namespace nvgdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->pos;
  dc->pos = POINT{x, y};
  Rec(*dc, "MoveToEx(" + std::to_string(x) + "," + std::to_string(y) + ")");
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  Rec(*dc, "LineTo(" + std::to_string(x) + "," + std::to_string(y) + ")");
  POINT pts[2] = {dc->pos, POINT{x, y}};
  Lines(*dc, pts, 2, false);
  dc->pos = pts[1];
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Rec(*dc, PointsText("Polyline", apt, cpt));
  Lines(*dc, apt, cpt, false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Rec(*dc, PointsText("Polygon", apt, cpt));
  if (BrushVisible(*dc)) {
    PixelScope scope(*dc);
    cairo_t* cr = BeginCairo(*dc);
    cairo_move_to(cr, apt[0].x, apt[0].y);
    for (int i = 1; i < cpt; ++i) cairo_line_to(cr, apt[i].x, apt[i].y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(cr, dc->brush->color);
    cairo_fill(cr);
    EndCairo(*dc, cr);
  }
  Lines(*dc, apt, cpt, true);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  Rec(*dc, BoxText("Rectangle", left, top, right, bottom));
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return TRUE;
  bool pen = PenVisible(*dc);
  if (BrushVisible(*dc)) {
    PixelScope scope(*dc);
    RECT fill = pen ? RECT{left + 1, top + 1, right - 1, bottom - 1}
                    : RECT{left, top, right - 1, bottom - 1};
    fill.left += dc->origin.x;
    fill.right += dc->origin.x;
    fill.top += dc->origin.y;
    fill.bottom += dc->origin.y;
    FillDevice(*dc, fill, PixelOf(dc->brush->color));
  }
  if (pen) {
    POINT pts[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
    Lines(*dc, pts, 4, true);
  }
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  Rec(*dc, BoxText("RoundRect", left, top, right, bottom) + " " + std::to_string(width) + "x" +
               std::to_string(height));
  Shape(*dc, RECT{left, top, right, bottom}, [&](cairo_t* cr, double l, double t, double r, double b) {
    RoundPath(cr, l, t, r, b, width, height);
  });
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(Mutex());
  auto dc = GetDc(hdc);
  if (!dc) return FALSE;
  Rec(*dc, BoxText("Ellipse", left, top, right, bottom));
  Shape(*dc, RECT{left, top, right, bottom},
        [&](cairo_t* cr, double l, double t, double r, double b) { EllipsePath(cr, l, t, r, b); });
  return TRUE;
}
