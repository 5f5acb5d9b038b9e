// A page laid out again for a new width (the screen turned, or changed its size) as it was laid
// out when opened: the pages build their rows from the page's width once, at creation, so a page
// opened in landscape and turned to portrait would keep its fields past the right edge. The
// controls keep what the person did with them; only their places change. The pages lay their
// rows out against the two margins: what stands against the right margin (the fields, the ends
// of whole-width rows) keeps its distance to it, what stands against the left keeps its place,
// push buttons that share a row share the row's new width, and a text that now wraps onto more
// lines moves what lies below it in its tab down.
#include <algorithm>
#include <vector>

#include "core/drawing/ScreenDpi.h"
#include "settings/pages/OptionsPage.h"

namespace {

int Width(const RECT& r) { return r.right - r.left; }

bool SameRow(const RECT& a, const RECT& b) { return a.top < b.bottom && b.top < a.bottom; }

// An edge beyond the middle of the old width stands against the right margin.
int MovedEdge(int x, int oldWidth, int newWidth) {
  return x > oldWidth / 2 ? x + (newWidth - oldWidth) : x;
}

}  // namespace

void COptionsPage::LayOutForWidth(int oldWidth, int newWidth) {
  if (!m_Host || oldWidth <= 0 || newWidth <= 0 || oldWidth == newWidth) return;
  // The rows are moved as they lie unscrolled; the focused control is scrolled to again after.
  ScrollEveryTabToTop();
  std::vector<PlacedControl> placed;
  for (int slot = 0; slot < (int)m_Controls.size(); ++slot) {
    HWND control = m_Controls[(size_t)slot];
    if (!control) continue;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, m_Host, reinterpret_cast<POINT*>(&r), 2);
    placed.push_back(PlacedControl{slot, r});
  }
  std::vector<RECT> moved;
  moved.reserve(placed.size());
  for (const PlacedControl& p : placed) {
    RECT r = p.rect;
    r.left = MovedEdge(p.rect.left, oldWidth, newWidth);
    r.right = std::max(MovedEdge(p.rect.right, oldWidth, newWidth), (int)r.left);
    moved.push_back(r);
  }
  ShareButtonRows(placed, &moved, oldWidth, newWidth);
  for (size_t i = 0; i < placed.size(); ++i) {
    HWND control = m_Controls[(size_t)placed[i].slot];
    const RECT& r = moved[i];
    MoveWindow(control, r.left, r.top, Width(r), r.bottom - r.top, FALSE);
  }
  FitWrappedLabels();
  MeasureTabHeights();
  InvalidateRect(m_Host, nullptr, TRUE);
}

// Push buttons side by side in a row (Add, Show, Delete) divide the row: the row's outer edges
// follow the margins and each button keeps its share of the row.
void COptionsPage::ShareButtonRows(const std::vector<PlacedControl>& placed,
                                   std::vector<RECT>* moved, int oldWidth, int newWidth) const {
  for (size_t i = 0; i < placed.size(); ++i) {
    if (GetControlKind(m_Controls[(size_t)placed[i].slot]) != CONTROL_KIND_PUSH_BUTTON) continue;
    std::vector<size_t> row;
    for (size_t j = 0; j < placed.size(); ++j) {
      if (GetControlKind(m_Controls[(size_t)placed[j].slot]) == CONTROL_KIND_PUSH_BUTTON &&
          SameRow(placed[i].rect, placed[j].rect))
        row.push_back(j);
    }
    if (row.size() < 2 || row.front() != i) continue;
    int left = placed[i].rect.left, right = placed[i].rect.right;
    for (size_t j : row) {
      left = std::min(left, (int)placed[j].rect.left);
      right = std::max(right, (int)placed[j].rect.right);
    }
    const int newLeft = MovedEdge(left, oldWidth, newWidth);
    const int newRight = MovedEdge(right, oldWidth, newWidth);
    if (right <= left || newRight <= newLeft) continue;
    const auto share = [&](LONG x) {
      return newLeft + (int)((long long)(x - left) * (newRight - newLeft) / (right - left));
    };
    for (size_t j : row) {
      (*moved)[j].left = share(placed[j].rect.left);
      (*moved)[j].right = share(placed[j].rect.right);
    }
  }
}

// A label made narrower may need more lines than it has: it grows, and the controls of its tab
// below it move down by as much, as the rows of a page opened at this width lie.
void COptionsPage::FitWrappedLabels() {
  const int tabs = std::max(GetTabCount(), 1);
  for (int tab = 0; tab < tabs; ++tab) {
    const int first = GetTabCount() > 0 ? GetFirstControlOfTab(tab) : 0;
    const int last = GetTabCount() > 0 ? GetLastControlOfTab(tab) : (int)m_Controls.size() - 1;
    for (int slot = first; slot <= last; ++slot) {
      HWND label = GetControl(slot);
      if (!label || GetControlKind(label) != CONTROL_KIND_LABEL) continue;
      const std::u16string text = GetControlText(slot);
      RECT r{};
      GetWindowRect(label, &r);
      MapWindowPoints(nullptr, m_Host, reinterpret_cast<POINT*>(&r), 2);
      const bool bold = (HFONT)SendMessageW(label, WM_GETFONT, 0, 0) == m_BoldFont;
      const int needed = MeasureTextHeight(label, Width(r) - ScaleX(2), text.c_str(), bold);
      const int growth = needed - (r.bottom - r.top);
      if (growth <= 0) continue;
      MoveWindow(label, r.left, r.top, Width(r), needed, FALSE);
      for (int below = first; below <= last; ++below) {
        HWND control = GetControl(below);
        if (!control || below == slot) continue;
        RECT b{};
        GetWindowRect(control, &b);
        MapWindowPoints(nullptr, m_Host, reinterpret_cast<POINT*>(&b), 2);
        if (b.top < r.bottom) continue;
        MoveWindow(control, b.left, b.top + growth, Width(b), b.bottom - b.top, FALSE);
      }
    }
  }
}
