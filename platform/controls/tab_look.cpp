// Tabs read at a glance on a small screen: the selected tab in the window colour with a frame
// joining it to the page, the others in the face colour, sizes from the font and the DPI.
#include "platform/controls/tab_look.h"

#include <algorithm>

#include "platform/controls/control_paint.h"

namespace nvctl {
namespace {

// Draws an edge as a filled rectangle, so its thickness is the caller's and r and b lie just
// outside it, as in any RECT.
void Line(HDC dc, int l, int t, int r, int b) {
  RECT edge{l, t, r, b};
  FillRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
}

}  // namespace

std::vector<RECT> TabRects(HDC dc, const RECT& client, const TabLook& look) {
  std::vector<RECT> rects;
  HGDIOBJ old = SelectObject(dc, FontOrSystem(look.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The row never grows taller than the control, so in a very low window the tabs shrink to fit
  // instead of starting outside it.
  const int rowHeight = std::min<int>(client.bottom - client.top, tm.tmHeight + Scaled(dc, 8));
  // The row lies against the page: at the top of the client area when the strip is below the page,
  // otherwise at its bottom.
  const int top = look.bottom ? client.top : client.bottom - rowHeight;
  int imageWidth = 0, imageHeight = 0;
  if (look.images) ImageList_GetIconSize(look.images, &imageWidth, &imageHeight);
  int x = client.left;
  for (const TabLookItem& item : look.items) {
    SIZE text{};
    GetTextExtentPoint32W(dc, item.text.c_str(), (int)item.text.size(), &text);
    // If Scaled leaves the numbers as they are, a text 40 wide gives 40 + 2 * 6 = 52, and a 16
    // wide image makes it 52 + 16 + 3 = 71. PaintTabs repeats these margins, so change both
    // together.
    int width = text.cx + 2 * Scaled(dc, 6);
    if (look.images && item.image >= 0) width += imageWidth + Scaled(dc, 3);
    rects.push_back(RECT{x, top, x + width, top + rowHeight});
    x += width;
  }
  SelectObject(dc, old);
  return rects;
}

void PaintTabs(HDC dc, const RECT& client, const TabLook& look) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // These are the same rectangles that hit testing uses, so a tap lands on the tab that is seen.
  // TabRects puts the old font back, hence the second selection below.
  const std::vector<RECT> rects = TabRects(dc, client, look);
  // At least one pixel, so the frame can't vanish when scaling rounds down.
  const int line = std::max(1, Scaled(dc, 1));
  // The page edge the tabs hang from (bottom tabs) or stand on.
  if (look.bottom) Line(dc, client.left, client.top, client.right, client.top + line);
  else Line(dc, client.left, client.bottom - line, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(look.font));
  SetBkMode(dc, TRANSPARENT);
  int imageWidth = 0, imageHeight = 0;
  if (look.images) ImageList_GetIconSize(look.images, &imageWidth, &imageHeight);
  for (size_t i = 0; i < rects.size(); ++i) {
    const bool selected = (int)i == look.selected;
    RECT r = rects[i];
    // An unselected tab is 2 units shorter on the side away from the page, which makes the
    // selected one stand out.
    if (look.bottom) r.bottom -= selected ? 0 : Scaled(dc, 2);
    else r.top += selected ? 0 : Scaled(dc, 2);
    RECT face = r;
    FillRect(dc, &face, GetSysColorBrush(selected ? COLOR_WINDOW : COLOR_BTNFACE));
    Line(dc, r.left, r.top, r.left + line, r.bottom);
    Line(dc, r.right - line, r.top, r.right, r.bottom);
    if (look.bottom) {
      Line(dc, r.left, r.bottom - line, r.right, r.bottom);
      if (selected) {  // open towards the page
        // Painted after the page edge and between the two side lines, so it wipes out just the
        // stretch of edge that would cut the tab off from its page.
        RECT gap{r.left + line, r.top, r.right - line, r.top + line};
        FillRect(dc, &gap, GetSysColorBrush(COLOR_WINDOW));
      } else {
        Line(dc, r.left, r.top, r.right, r.top + line);
      }
    } else {
      Line(dc, r.left, r.top, r.right, r.top + line);
      if (selected) {
        RECT gap{r.left + line, r.bottom - line, r.right - line, r.bottom};
        FillRect(dc, &gap, GetSysColorBrush(COLOR_WINDOW));
      } else {
        Line(dc, r.left, r.bottom - line, r.right, r.bottom);
      }
    }
    RECT text = r;
    text.left += Scaled(dc, 6);
    if (look.images && look.items[i].image >= 0) {
      // Centred in the height: an image 16 high in a tab 20 high starts 2 below its top.
      ImageList_Draw(look.images, look.items[i].image, dc, text.left, r.top + (r.bottom - r.top - imageHeight) / 2,
                     ILD_TRANSPARENT);
      text.left += imageWidth + Scaled(dc, 3);
    }
    SetTextColor(dc, GetSysColor(look.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // DT_NOPREFIX draws an ampersand as itself, in line with TabRects, which measures it as an
    // ordinary character.
    DrawTextW(dc, look.items[i].text.c_str(), (int)look.items[i].text.size(), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  SelectObject(dc, old);
}

}  // namespace nvctl
