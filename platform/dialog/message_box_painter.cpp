// The look of a message box: the handheld's system colours, its icons drawn from shapes so no
// picture files are needed.
#include "platform/dialog/message_box_painter.h"

#include "platform/window/msgbox.h"

namespace nvdlg {
namespace {

// Draws a message box from a finished layout and a look, holding no drawing state between calls.
// Paint fills the background, then adds caption, icon, text and buttons, and ends with the outer
// frame. Helpers that select a font, pen or brush put the old object back before they return,
// while text colour and background mode are set anew before each text.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Draws one-pixel frames, each one pixel further in, so a thicker frame grows inwards and stays
// within r.
void Frame(HDC dc, const RECT& r, COLORREF colour, int thickness) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT inner = r;
  for (int i = 0; i < thickness; ++i) {
    FrameRect(dc, &inner, brush);
    inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  }
  DeleteObject(brush);
}

}  // namespace

void MessageBoxPainter::Paint(HDC dc, const MessageBoxLayout& layout, const MessageBoxLook& look) const {
  // The window rectangle is in screen coordinates; its size alone gives the box in its own
  // coordinates, from 0, 0.
  const RECT whole{0, 0, layout.window.right - layout.window.left, layout.window.bottom - layout.window.top};
  Fill(dc, whole, GetSysColor(COLOR_WINDOW));
  PaintCaption(dc, layout, look.caption);
  if (look.iconKind) PaintIcon(dc, layout.icon, look.iconKind);

  HGDIOBJ oldFont = SelectObject(dc, textFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT text = layout.text;
  // Uses the wrapping flags of the layout's measurement, so lines break where they were counted.
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next character.
  DrawTextW(dc, look.text.c_str(), (int)look.text.size(), &text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  for (size_t i = 0; i < layout.buttons.size() && i < look.labels.size(); ++i) {
    PaintButton(dc, layout.buttons[i], look.labels[i], (int)i == look.focused, (int)i == look.pressed);
  }
  SelectObject(dc, oldFont);
  // Drawn last, because the caption's fill reaches the box's edges and would cover the frame
  // there.
  Frame(dc, whole, GetSysColor(COLOR_WINDOWFRAME), 1);
}

void MessageBoxPainter::PaintCaption(HDC dc, const MessageBoxLayout& layout, const std::u16string& caption) const {
  Fill(dc, layout.caption, GetSysColor(COLOR_ACTIVECAPTION));
  HGDIOBJ oldFont = SelectObject(dc, boldFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT r{layout.caption.left + m_.X(6), layout.caption.top, layout.caption.right - m_.X(4), layout.caption.bottom};
  // A caption too long for the bar ends in an ellipsis.
  DrawTextW(dc, caption.c_str(), (int)caption.size(), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
}

// Each case puts the old brush back before the shared cleanup at the end, since a GDI object must
// not be deleted while it is selected.
void MessageBoxPainter::PaintIcon(HDC dc, const RECT& r, UINT kind) const {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH brush = nullptr;
  switch (kind) {
    case MB_ICONHAND: {
      brush = CreateSolidBrush(RGB(200, 0, 0));
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
      PaintSymbol(dc, r, u"X", RGB(255, 255, 255));
      break;
    }
    case MB_ICONEXCLAMATION: {
      brush = CreateSolidBrush(RGB(255, 210, 0));
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      const POINT points[] = {{(r.left + r.right) / 2, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
      Polygon(dc, points, 3);
      SelectObject(dc, oldBrush);
      // Moves the sign down by a fifth of the height, where the triangle is wider: 6 pixels for an
      // icon of 32.
      RECT lower{r.left, r.top + (r.bottom - r.top) / 5, r.right, r.bottom};
      PaintSymbol(dc, lower, u"!", RGB(0, 0, 0));
      break;
    }
    default: {  // question and information: a blue disc
      brush = CreateSolidBrush(RGB(0, 64, 192));
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
      PaintSymbol(dc, r, kind == MB_ICONQUESTION ? u"?" : u"i", RGB(255, 255, 255));
      break;
    }
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

void MessageBoxPainter::PaintSymbol(HDC dc, const RECT& r, const char16_t* symbol, COLORREF colour) const {
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading. A rectangle 32 high
  // gives -21, two thirds of it.
  lf.lfHeight = -((r.bottom - r.top) * 2 / 3);
  lf.lfWeight = FW_BOLD;
  const char16_t face[] = u"Tahoma";
  // The count from sizeof includes the terminating zero, so the face name is copied complete.
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT box = r;
  DrawTextW(dc, symbol, -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// Fills first, so the label and focus mark start on a plain face. DrawFocusRect inverts pixels,
// and a second call over an old mark would erase it.
void MessageBoxPainter::PaintButton(HDC dc, const RECT& r, const std::u16string& label, bool focused,
                                    bool pressed) const {
  Fill(dc, r, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  // The focused button is the one Return presses: it carries the heavier frame.
  Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME), focused ? 2 : 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(pressed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  RECT box = r;
  DrawTextW(dc, label.c_str(), (int)label.size(), &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  if (focused) {
    // At 96 DPI the inset of 3 keeps the mark clear of the two-pixel frame.
    RECT mark{r.left + m_.X(3), r.top + m_.Y(3), r.right - m_.X(3), r.bottom - m_.Y(3)};
    DrawFocusRect(dc, &mark);
  }
}

}  // namespace nvdlg
