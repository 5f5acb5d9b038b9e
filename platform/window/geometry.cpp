// Where windows lie on the program's screen and what of them shows: frames, screen rectangles,
// the visible region a window's DC may draw in, hit tests for the stylus, and the repainting of
// what a window uncovers. The program's windows are composed by clipping: each draws straight
// into the screen, only where nothing above it covers it.
#include <algorithm>
#include <mutex>

#include "platform/draw/gdi.h"
#include "platform/draw/gdi_internal.h"
#include "platform/window/screen.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// A parent counts only for WS_CHILD windows. For others the result is null, so walks up the chain
// end there and the window's rect is taken as screen coordinates.
Window* ParentLocked(const Window* w) {
  if (!(w->style & WS_CHILD) || !w->parent) return nullptr;
  return FindLocked(WindowIdToHandle(w->parent));
}

Window* ById(DWORD id) { return FindLocked(WindowIdToHandle(id)); }

// The result is built apart because one rectangle may leave several pieces, and the region cannot
// grow while it is being walked.
void Cut(Region* region, const RECT& cut) {
  Region out;
  for (const RECT& r : *region) nvgdi::Subtract(r, cut, &out);
  region->swap(out);
}

void Clip(Region* region, const RECT& to) {
  Region out;
  for (const RECT& r : *region) {
    RECT i;
    if (nvgdi::Intersect(r, to, &i)) out.push_back(i);
  }
  region->swap(out);
}

// The shown siblings above w (children of the same parent listed after it).
void CutSiblingsAbove(const Window* w, const Window* parent, Region* region) {
  // The list runs from bottom to top, so the flag turns on at w itself: with children 3, 7, 9 and
  // w being 7, just 9 can cover it.
  bool above = false;
  for (DWORD id : parent->children) {
    if (id == w->id) {
      above = true;
      continue;
    }
    if (!above) continue;
    Window* s = ById(id);
    if (s && (s->style & WS_VISIBLE) && !(s->style & WS_MINIMIZE)) Cut(region, ScreenRectLocked(s));
  }
}

void CutTopLevelsAbove(const Window* top, Region* region) {
  auto& z = G().zorder;
  auto it = std::find(z.begin(), z.end(), top->id);
  if (it == z.end()) return;
  for (++it; it != z.end(); ++it) {
    Window* s = ById(*it);
    if (s && (s->style & WS_VISIBLE) && !(s->style & WS_MINIMIZE)) Cut(region, ScreenRectLocked(s));
  }
}

Window* HitChildLocked(Window* w, POINT screen) {
  // Children are searched from the top of their z-order down.
  RECT client = ClientScreenRectLocked(w);
  // A point on the frame or a scroll bar belongs to w itself, so the children, which are clipped
  // to the client area, are not searched. Right and bottom edges lie outside.
  if (screen.x < client.left || screen.x >= client.right || screen.y < client.top ||
      screen.y >= client.bottom) {
    return w;
  }
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = ById(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT r = ScreenRectLocked(c);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) {
      return HitChildLocked(c, screen);
    }
  }
  return w;
}

}  // namespace

RECT FrameInsetsLocked(const Window* w) {
  RECT in{0, 0, 0, 0};
  int border = (w->style & (WS_BORDER | WS_DLGFRAME)) ? 1 : 0;
  if (w->exStyle & WS_EX_CLIENTEDGE) border += 2;
  in = RECT{border, border, border, border};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain nonzero
  // test would give a caption to a window that has just a border. With WS_EX_CLIENTEDGE as well,
  // the top inset is 1 + 2 + SM_CYCAPTION.
  if ((w->style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (w->style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w->style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

// A child's rect is relative to its parent's client area, so this and ClientOriginLocked call each
// other up the chain until a window has no parent. A parent client origin of (11, 21) and a child
// at (5, 5) give (16, 26).
RECT ScreenRectLocked(const Window* w) {
  RECT r = w->rect;
  if (Window* p = ParentLocked(w)) {
    POINT o = ClientOriginLocked(p);
    r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  }
  return r;
}

POINT ClientOriginLocked(const Window* w) {
  RECT r = ScreenRectLocked(w);
  RECT in = FrameInsetsLocked(w);
  return POINT{r.left + in.left, r.top + in.top};
}

RECT ClientScreenRectLocked(const Window* w) {
  RECT r = ScreenRectLocked(w);
  RECT in = FrameInsetsLocked(w);
  RECT c{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
  // Insets wider than the window would turn the rectangle inside out: a width of 4 with insets of
  // 3 gives left 3 and right 1, so right becomes 3 and the area is empty.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

bool ReallyVisibleLocked(const Window* w) {
  // The count ends the walk should parent links form a loop. A hidden or minimised ancestor hides
  // what is inside it.
  for (int depth = 0; w && depth < 256; ++depth) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) return false;
    if (!(w->style & WS_CHILD)) return true;
    w = ParentLocked(w);
  }
  return w == nullptr;
}

Window* TopLevelOfLocked(Window* w) {
  for (int depth = 0; w && depth < 256; ++depth) {
    Window* p = ParentLocked(w);
    if (!p) return w;
    w = p;
  }
  return w;
}

// Starts from the window's own rectangle in screen coordinates and takes away what may not be
// drawn on while climbing to the top level. A hidden window gets an empty region.
Region VisibleRegionLocked(const Window* w, bool clientOnly) {
  Region region;
  if (!ReallyVisibleLocked(w)) return region;
  region.push_back(clientOnly ? ClientScreenRectLocked(w) : ScreenRectLocked(w));
  if (w->style & WS_CLIPCHILDREN) {
    for (DWORD id : w->children) {
      Window* c = ById(id);
      if (c && (c->style & WS_VISIBLE)) Cut(&region, ScreenRectLocked(c));
    }
  }
  const Window* at = w;
  for (int depth = 0; at && depth < 256; ++depth) {
    Window* p = ParentLocked(at);
    if (!p) {
      CutTopLevelsAbove(at, &region);
      break;
    }
    Clip(&region, ClientScreenRectLocked(p));
    // The style is tested on the window at each level, so an ancestor's siblings matter too.
    // Top-level windows above are cut whatever the style.
    if (at->style & WS_CLIPSIBLINGS) CutSiblingsAbove(at, p, &region);
    at = p;
  }
  std::erase_if(region, [](const RECT& r) { return nvgdi::Empty(r); });
  return region;
}

Window* HitTestLocked(POINT screen) {
  auto& z = G().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Window* w = ById(*it);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) continue;
    RECT r = ScreenRectLocked(w);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) {
      return HitChildLocked(w, screen);
    }
  }
  return nullptr;
}

// Marks each shown window that meets the rectangle for repainting, covered or not, and appends to
// bare what no top-level window covers. The caller must hold the lock and have stored the new
// layout first.
void ExposeLocked(const RECT& screen, std::vector<RECT>* bare) {
  if (nvgdi::Empty(screen)) return;
  Region uncovered{screen};
  for (auto& [id, w] : G().windows) {
    if (!ReallyVisibleLocked(w)) continue;
    RECT r = ScreenRectLocked(w);
    RECT hit;
    if (!nvgdi::Intersect(r, screen, &hit)) continue;
    POINT o = ClientOriginLocked(w);
    // Dirty rectangles are in client coordinates; a hit on the frame gives negative values.
    RECT local{hit.left - o.x, hit.top - o.y, hit.right - o.x, hit.bottom - o.y};
    MarkDirtyLocked(w, &local, true);
    if (!(w->style & WS_CHILD)) Cut(&uncovered, r);
  }
  if (bare) bare->insert(bare->end(), uncovered.begin(), uncovered.end());
}

// Fills the bare screen with the window colour. SetWindowPos calls it after leaving the lock under
// which ExposeLocked collected the rectangles.
void ClearBare(const std::vector<RECT>& bare) {
  if (bare.empty()) return;
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  for (const RECT& r : bare) FillRect(screen, &r, brush);
  ReleaseDC(nullptr, screen);
}

}  // namespace nvwin
