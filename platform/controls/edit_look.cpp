// One plain look for edit boxes at every DPI: the window colour for what can be typed into, the
// face colour for read-only and disabled boxes, and a focus frame and caret sized by the DPI.
#include "platform/controls/edit_look.h"

#include <algorithm>

#include "platform/controls/control_paint.h"
#include "platform/controls/edit.h"

namespace nvctl {

// Lays out and paints a single-line edit box. PaintEdit insets the client rectangle by a margin,
// measures the shown text into character edges and derives one origin, x0, from the area, the
// alignment and the scroll. Text, selection and caret are all placed from that origin, so code
// that maps an x to a character has to combine the same values. Later drawing steps cover earlier
// ones, from the background up to the focus frame.
RECT EditTextArea(HDC dc, const RECT& client) {
  const int margin = Scaled(dc, 3);
  RECT area{client.left + margin, client.top, client.right - margin, client.bottom};
  if (area.right < area.left) area.right = area.left;
  return area;
}

// The extent call fills dx with running widths, so widths of 5, 9 and 15 give edges 0, 5, 9 and
// 15. Empty text still gives one edge, 0, which lets PaintEdit call back() on the result; a failed
// measurement leaves the edges at 0.
std::vector<int> EditEdges(HDC dc, HFONT font, const std::u16string& shown) {
  std::vector<int> edges(shown.size() + 1, 0);
  if (shown.empty()) return edges;
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font));
  std::vector<int> dx(shown.size(), 0);
  int fit = 0;
  SIZE size{};
  if (GetTextExtentExPointW(dc, shown.c_str(), (int)shown.size(), 0x7FFFFFFF, &fit, dx.data(), &size)) {
    for (size_t i = 0; i < shown.size(); ++i) edges[i + 1] = dx[i];
  }
  SelectObject(dc, old);
  return edges;
}

// With an area of 100 and a text of 40, centring gives 30 and right alignment 60. A text of 100 or
// more gives 0, so the scroll alone moves it.
int EditTextOffset(DWORD align, int areaWidth, int textWidth) {
  if (textWidth >= areaWidth) return 0;
  if (align == ES_CENTER) return (areaWidth - textWidth) / 2;
  if (align == ES_RIGHT) return areaWidth - textWidth;
  return 0;
}

namespace {

void FocusFrame(HDC dc, const RECT& r, int width) {
  HBRUSH brush = GetSysColorBrush(COLOR_HIGHLIGHT);
  RECT edges[4] = {{r.left, r.top, r.right, r.top + width},
                   {r.left, r.bottom - width, r.right, r.bottom},
                   {r.left, r.top, r.left + width, r.bottom},
                   {r.right - width, r.top, r.right, r.bottom}};
  for (const RECT& e : edges) FillRect(dc, &e, brush);
}

}  // namespace

void PaintEdit(HDC dc, const RECT& client, const EditLook& look) {
  const bool face = look.readOnly || !look.enabled;
  FillRect(dc, &client, look.background ? look.background : GetSysColorBrush(face ? COLOR_BTNFACE : COLOR_WINDOW));
  const RECT area = EditTextArea(dc, client);
  const std::vector<int> edges = EditEdges(dc, look.font, look.shown);
  const int x0 = area.left + EditTextOffset(look.align, area.right - area.left, edges.back()) - look.scroll;

  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(look.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int textTop = client.top + ((client.bottom - client.top) - tm.tmHeight) / 2;
  const int saved = IntersectClipRect(dc, area.left, client.top, area.right, client.bottom);
  (void)saved;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(look.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  TextOutW(dc, x0, textTop, look.shown.c_str(), (int)look.shown.size());
  // A text of n characters has n + 1 edges, so selEnd may equal n; a larger one skips the
  // highlight. The selected part is drawn again over the plain text.
  if (look.showSelection && look.selEnd > look.selStart && look.selEnd < edges.size()) {
    RECT sel{x0 + edges[look.selStart], textTop, x0 + edges[look.selEnd], textTop + tm.tmHeight};
    FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const std::u16string part = look.shown.substr(look.selStart, look.selEnd - look.selStart);
    TextOutW(dc, x0 + edges[look.selStart], textTop, part.c_str(), (int)part.size());
  }
  if (look.focused && look.caret < edges.size()) {
    const int w = std::max(1, Scaled(dc, 1));
    RECT bar{x0 + edges[look.caret], textTop, x0 + edges[look.caret] + w, textTop + tm.tmHeight};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  // The focus frame lies in the margins that this clip shuts out, so the clip has to go first.
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldFont);
  if (look.focused) FocusFrame(dc, client, std::max(1, Scaled(dc, 1)));
}

}  // namespace nvctl
