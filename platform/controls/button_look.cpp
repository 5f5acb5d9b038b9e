// Painting of push buttons, check boxes and radio buttons: a framed face that inverts while
// pressed, and boxes and circles sized for the device's DPI so that they read at a glance.
#include "platform/controls/button_look.h"

#include <algorithm>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"

namespace nvctl {
namespace {

// Draws nested rings one pixel thick, each a pixel further in, so the frame grows inwards and
// never leaves r. For r = {0, 0, 10, 6} the second ring's top edge is {1, 1, 9, 2}.
void Frame(HDC dc, const RECT& r, int width, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  for (int i = 0; i < width; ++i) {
    RECT edges[4] = {{r.left + i, r.top + i, r.right - i, r.top + i + 1},
                     {r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i},
                     {r.left + i, r.top + i, r.left + i + 1, r.bottom - i},
                     {r.right - i - 1, r.top + i, r.right - i, r.bottom - i}};
    for (const RECT& e : edges) FillRect(dc, &e, brush);
  }
  DeleteObject(brush);
}

// The box the text takes inside r and how it is drawn there: one line centred vertically, or,
// for a multi-line button whose text is wider than r, the lines broken between words as a block
// centred vertically (a block taller than r starts at its top).
RECT TextBox(HDC dc, const ButtonLook& look, const RECT& r, UINT align, UINT* format) {
  // The caller must have selected the text's font into dc already, since both measurements use
  // whatever font is there.
  const int n = (int)look.text.size();
  RECT line{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and only sets the rectangle to the size the text needs on one line.
  DrawTextW(dc, look.text.c_str(), n, &line, DT_SINGLELINE | DT_CALCRECT);
  *format = align | DT_SINGLELINE | DT_VCENTER;
  if (!look.multiLine || line.right - line.left <= r.right - r.left) return r;
  RECT block{0, 0, r.right - r.left, 0};
  // Here the width is given and the height is the result: the text is broken at r's width and
  // bottom grows to hold all the lines.
  DrawTextW(dc, look.text.c_str(), n, &block, align | DT_WORDBREAK | DT_CALCRECT);
  const int height = block.bottom - block.top;
  // In an r from 0 to 40, a block 30 high starts at (40 - 30) / 2 = 5; one 50 high would give -10,
  // which the maximum turns into 0, so its first line stays in view.
  const int top = r.top + std::max(0, (int)(r.bottom - r.top) - height) / 2;
  *format = align | DT_WORDBREAK;
  return RECT{r.left, top, r.right, std::min((int)r.bottom, top + height)};
}

void Text(HDC dc, const ButtonLook& look, const RECT& r, UINT align, COLORREF colour) {
  if (look.text.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // Selected before TextBox so that measuring and drawing use the same font. The old font is put
  // back at the end, but the text colour and background mode stay changed in dc.
  HGDIOBJ old = SelectObject(dc, FontOrSystem(look.font));
  UINT format = 0;
  RECT box = TextBox(dc, look, r, align, &format);
  DrawTextW(dc, look.text.c_str(), (int)look.text.size(), &box, format);
  SelectObject(dc, old);
}

void PushButton(HDC dc, const RECT& client, const ButtonLook& look) {
  // A disabled button is not inverted even when its pushed state is set, so its grey text stays on
  // the normal face.
  const bool inverted = look.pushed && look.enabled;
  FillRect(dc, &client, GetSysColorBrush(inverted ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  const int frame = Scaled(dc, look.kind == BS_DEFPUSHBUTTON ? 2 : 1);
  Frame(dc, client, frame, GetSysColor(COLOR_WINDOWFRAME));
  COLORREF colour = GetSysColor(!look.enabled ? COLOR_GRAYTEXT : inverted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  Text(dc, look, client, DT_CENTER, colour);
  if (look.focused) {
    // The focus mark lies inside the frame, so a default button's thicker frame moves it in as
    // well: with Scaled returning its numbers unchanged, 2 + 2 = 4 pixels against 1 + 2 = 3.
    const int inset = frame + Scaled(dc, 2);
    RECT focus{client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
    DrawFocusRect(dc, &focus);
  }
}

// The mark of a check box: a tick drawn with a pen as thick as the DPI asks.
void Tick(HDC dc, const RECT& box, COLORREF colour) {
  const int w = box.right - box.left;
  HPEN pen = CreatePen(PS_SOLID, std::max(2, w / 6), colour);
  HGDIOBJ old = SelectObject(dc, pen);
  // All points come from the width alone, so the box is expected to be square. For w = 13 they are
  // (2, 6), (5, 9) and (10, 3) from its corner, drawn with a pen 2 wide.
  POINT points[3] = {{box.left + w / 5, box.top + w / 2},
                     {box.left + w * 2 / 5, box.top + w * 3 / 4},
                     {box.left + w * 4 / 5, box.top + w / 4}};
  Polyline(dc, points, 3);
  // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Indicator(HDC dc, const RECT& box, const ButtonLook& look, bool radio) {
  const COLORREF ink = GetSysColor(look.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  HBRUSH fill = GetSysColorBrush(look.pushed ? COLOR_BTNFACE : COLOR_WINDOW);
  // The outline thickens with the box: a box 13 wide gets 1 pixel, one 26 wide gets 2.
  HPEN pen = CreatePen(PS_SOLID, std::max(1, (int)(box.right - box.left) / 13), ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  if (radio) {
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
  } else {
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
  }
  const int w = box.right - box.left;
  if (radio && look.check == BST_CHECKED) {
    HBRUSH dot = CreateSolidBrush(ink);
    SelectObject(dc, dot);
    // A quarter is left free on each side: for w = 13 that is 3, which leaves a dot 7 wide. The
    // outline pen is still selected and has the same ink.
    const int in = w / 4;
    Ellipse(dc, box.left + in, box.top + in, box.right - in, box.bottom - in);
    // Takes the dot's brush out of the DC so that it can be deleted.
    SelectObject(dc, fill);
    DeleteObject(dot);
  } else if (!radio && look.check == BST_CHECKED) {
    Tick(dc, box, ink);
  } else if (!radio && look.check == BST_INDETERMINATE) {
    // The third state is a grey square instead of a tick, so it cannot be mistaken for checked.
    const int in = w / 4;
    RECT inner{box.left + in, box.top + in, box.right - in, box.bottom - in};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_GRAYTEXT));
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void CheckOrRadio(HDC dc, const RECT& client, const ButtonLook& look) {
  // A null background means the parent gave no brush, and the system colour stands in.
  FillRect(dc, &client, look.background ? look.background : GetSysColorBrush(COLOR_STATIC));
  // The box shrinks to the client height in a low button, so it is not cut off.
  const int size = std::min(Scaled(dc, 13), (int)(client.bottom - client.top));
  const int gap = Scaled(dc, 4);
  const int top = client.top + ((client.bottom - client.top) - size) / 2;
  RECT box{client.left, top, client.left + size, top + size};
  RECT text{client.left + size + gap, client.top, client.right, client.bottom};
  if (look.leftText) {
    // With BS_LEFTTEXT the layout is mirrored: the box sits at the right edge and the text ends a
    // gap before it.
    box = RECT{client.right - size, top, client.right, top + size};
    text = RECT{client.left, client.top, client.right - size - gap, client.bottom};
  }
  const bool radio = look.kind == BS_RADIOBUTTON || look.kind == BS_AUTORADIOBUTTON;
  Indicator(dc, box, look, radio);
  Text(dc, look, text, look.leftText ? DT_RIGHT : DT_LEFT, GetSysColor(look.enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (look.focused && !look.text.empty()) {
    SIZE extent{};
    HGDIOBJ old = SelectObject(dc, FontOrSystem(look.font));
    // Measures the text as one line with its own font; TextBox below needs that font selected too,
    // so it is restored only afterwards.
    GetTextExtentPoint32W(dc, look.text.c_str(), (int)look.text.size(), &extent);
    UINT format = 0;
    const RECT lines = TextBox(dc, look, text, look.leftText ? DT_RIGHT : DT_LEFT, &format);
    SelectObject(dc, old);
    const int mid = (client.top + client.bottom) / 2;
    // One pixel of room surrounds the line, and an odd height rounds downwards: for mid = 10 and a
    // text 15 high the mark runs from 10 - 7 - 1 = 2 to 10 + 8 + 1 = 19.
    RECT focus{text.left - 1, mid - extent.cy / 2 - 1, std::min(text.right, text.left + extent.cx + 1), mid + (extent.cy + 1) / 2 + 1};
    // Right-aligned text is measured back from its right edge instead.
    if (look.leftText) focus.left = std::max(text.left, text.right - extent.cx - 1), focus.right = text.right + 1;
    // Broken lines fill the text's width; the mark goes round the whole block.
    if (!(format & DT_SINGLELINE)) focus = RECT{text.left - 1, lines.top - 1, text.right + 1, lines.bottom + 1};
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace

void PaintButton(HDC dc, const RECT& client, const ButtonLook& look) {
  switch (look.kind) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      CheckOrRadio(dc, client, look);
      break;
    // Every other kind, known or not, is painted as a push button.
    default:
      PushButton(dc, client, look);
      break;
  }
}

}  // namespace nvctl
