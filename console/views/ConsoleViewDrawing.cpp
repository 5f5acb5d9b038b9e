// Outlines and separator lines scaled for the screen, as the views and the heading bar draw them.
#include "console/views/ConsoleViewDrawing.h"

#include <memory>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/RectangleOutline.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Verify.h"
#include "platform/resource/resource.h"

namespace {

// Draws small pieces of a view straight into a device context: outlines, separator lines, a
// caption with its value, a framed cell with a picture and text. It also builds two kinds of
// off-screen TMyHdc, a text panel and a copy of a bitmap resource, which it hands over through a
// pointer the caller passes in. Pictures and bitmaps are loaded under the graphics resource lock
// and drawn after it is released. Fixed distances go through ScaleX and ScaleY, and the cell
// functions put the device context's text colour back before they return.
constexpr COLORREF kGrey = 0x808080;
// Caps just the caller's fallback header in MeasureColumnWidth; a header loaded from the language
// library is measured whole.
constexpr int kMaxHeaderChars = 1024;

void DrawIn(HDC dc, LPCWSTR text, RECT box, UINT format) {
  if (text && *text) DrawTextW(dc, text, -1, &box, format);
}

// DT_CALCRECT draws nothing and fits the box to the text, so its width is the answer. Null or
// empty text measures 0.
int MeasureText(HDC dc, LPCWSTR text) {
  if (!text || !*text) return 0;
  RECT box{0, 0, 1000, 100};
  DrawTextW(dc, text, -1, &box, DT_CALCRECT);
  return box.right - box.left;
}

}  // namespace

void DrawScaledRectangle(HDC dc, const RECT& rect, COLORREF colour) {
  DrawRectangleOutline(dc, rect, colour, ScaleX(1));
}

void FillSolidRectangle(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The line lies above y, as FillRect leaves out the bottom edge: with y 20 and a thickness of 1 it
// fills row 19 alone.
void DrawSeparatorLine(HDC dc, int y, int left, int right, COLORREF colour) {
  FillSolidRectangle(dc, RECT{left, y - ScaleY(1), right, y}, colour);
}

// split is the caption's height when the two are stacked and sets its right edge when they are
// side by side. Stacked, a cell of 0,0,100,40 with split 15 gives the caption 1,1,100,16 and the
// value 1,16,100,40. offset moves both down, but just side by side.
void DrawCaptionAndValue(HDC dc, const RECT& cell, LPCWSTR caption, LPCWSTR value, int split,
                         bool grey, bool sideBySide, int offset, bool selected) {
  UINT captionFormat, valueFormat;
  if (split < 0) {
    split = (cell.bottom - cell.top) / 2;
    captionFormat = valueFormat =
        sideBySide ? (DT_CENTER | DT_WORDBREAK) : (DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    captionFormat = sideBySide ? (DT_RIGHT | DT_SINGLELINE) : (DT_CENTER | DT_SINGLELINE);
    valueFormat = sideBySide ? DT_WORDBREAK : (DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  }
  RECT captionBox{cell.left + 1, cell.top + 1, cell.right, cell.top + 1 + split};
  if (sideBySide) {
    captionBox.top += offset;
    captionBox.right = cell.left + 1 - ScaleX(2) + split;
    captionBox.bottom = cell.bottom;
  }
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHTTEXT);
  COLORREF previous = SetTextColor(dc, selected ? highlight : kGrey);
  DrawIn(dc, caption, captionBox, captionFormat);
  // grey wins over selected for the value, while the caption turns to the highlight colour
  // whenever the cell is selected.
  SetTextColor(dc, grey ? kGrey : (selected ? highlight : GetSysColor(COLOR_WINDOWTEXT)));
  RECT valueBox = sideBySide
                      ? RECT{captionBox.right + ScaleX(4), cell.top + 1 + offset,
                             cell.right - ScaleX(2), cell.bottom}
                      : RECT{captionBox.left, captionBox.bottom, captionBox.right, cell.bottom};
  DrawIn(dc, value, valueBox, valueFormat);
  SetTextColor(dc, previous);
}

// cell is changed for the caller too: it comes back as the room left for the text. With empty text
// it returns after the picture's part has been taken off but before the small shift to the left.
void DrawIconTextCell(HDC dc, RECT* cell, int iconId, LPCWSTR text, bool grey, bool iconAtLeft,
                      UINT textFormat, COLORREF frame) {
  DrawScaledRectangle(dc, *cell, frame);
  bool besideIcon = false;
  if (iconId != 0) {
    CAlphaImage image;
    bool loaded = false;
    {
      InitGraphicsResourceLock();
      CAutoLock lock = LockGraphicsResources();
      HMODULE library = GetGraphicsResourceDll();
      loaded = library && SUCCEEDED(image.LoadResource(library, (UINT)iconId));
    }
    // If the picture cannot be loaded, the text gets the whole cell.
    if (loaded) {
      int width = cell->right - cell->left, height = cell->bottom - cell->top;
      int x = iconAtLeft ? cell->left + ScaleX(2) : cell->left + width / 2 - image.m_Width / 2;
      int y = iconAtLeft ? cell->top + height / 2 - image.m_Height / 2 : cell->top + ScaleY(2);
      image.Draw(dc, x, y);
      if (iconAtLeft) {
        // Right-aligned or not, the text keeps to the room beside the icon: a long value must
        // not be drawn over it.
        cell->left = x + image.m_Width + ScaleX(4);
        besideIcon = true;
      } else {
        cell->top = y + image.m_Height;
      }
    }
  }
  if (!text || !*text) return;
  // Both edges move by the same amount, so the text shifts left without losing width.
  cell->left -= ScaleX(1);
  cell->right -= ScaleX(1);
  // The fonts do not grow exactly with the screen's resolution: a value a little wider than
  // the room beside its picture (a pressure with its unit and tendency at 192 DPI) takes the
  // most of the gap after the picture rather than being cut.
  if (besideIcon) {
    RECT need{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
    if (need.right - need.left > cell->right - cell->left) cell->left -= ScaleX(3);
  }
  COLORREF previous = SetTextColor(dc, grey ? kGrey : RGB(0, 0, 0));
  DrawTextW(dc, text, -1, cell, textFormat);
  SetTextColor(dc, previous);
}

// Null text leaves an existing panel as it was. Otherwise the old panel is deleted first, so
// *panel is null if the new one cannot be made. The caller owns the result.
void RenderTextPanel(HDC dc, TMyHdc** panel, const RECT* box, LPCWSTR text, bool light) {
  if (!text || !panel) return;
  CFontHolder font(dc, ScreenDpi().highRes ? -6.0f : -7.0f, 400, u"Tahoma", 0, false, false);
  RECT measured = box ? RECT{0, 0, box->right - box->left, box->bottom - box->top}
                      : RECT{0, 0, ScaleX(60), ScaleY(300)};
  // Word wrapping keeps the width given and lets the height grow, so the box's height does not
  // limit the panel; a single word wider than the box widens it.
  DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
  delete *panel;
  *panel = nullptr;
  auto made = std::make_unique<TMyHdc>();
  // Unscaled, text 60 wide gives a panel of 64 and an inner box from 1 to 63, which leaves the
  // text 2 to spare, so it should wrap as it was measured.
  int width = measured.right - measured.left + ScaleX(4);
  int height = measured.bottom - measured.top + ScaleY(2);
  if (!made->Init(dc, width, height, true, light ? RGB(255, 255, 255) : RGB(0, 0, 0))) return;
  HDC panelDc = made->GetDC();
  RECT inner{ScaleX(1), ScaleY(1), width - ScaleX(1), height - ScaleY(1)};
  HBRUSH fill = CreateSolidBrush(light ? 0xD3BE63 : 0x634906);
  FillRect(panelDc, &inner, fill);
  DeleteObject(fill);
  CFontHolder panelFont(panelDc, ScreenDpi().highRes ? -6.0f : -7.0f, 400, u"Tahoma", 0, false, false);
  SetBkMode(panelDc, TRANSPARENT);
  SetTextColor(panelDc, GetSysColor(light ? COLOR_WINDOWTEXT : COLOR_HIGHLIGHTTEXT));
  DrawTextW(panelDc, text, -1, &inner, DT_CENTER | DT_WORDBREAK);
  panelFont.Release();
  *panel = made.release();
}

bool LoadBitmapResourceToDc(HDC dc, TMyHdc** target, int resourceId) {
  if (!target) return false;
  delete *target;
  *target = nullptr;
  HBITMAP bitmap = nullptr;
  {
    InitGraphicsResourceLock();
    CAutoLock lock = LockGraphicsResources();
    HMODULE library = GetGraphicsResourceDll();
    if (!library) return false;
    // Loaded without LR_SHARED, the bitmap belongs to this function, which uses it after the lock
    // is gone and must delete it.
    bitmap = (HBITMAP)LoadImageW(library, MAKEINTRESOURCE(resourceId), IMAGE_BITMAP, 0, 0, 0);
  }
  auto made = std::make_unique<TMyHdc>();
  if (!bitmap) {
    if (made->Init(dc, 1, 1, true, RGB(255, 255, 255))) *target = made.release();
    return false;
  }
  BITMAP info{};
  bool copied = GetObjectW(bitmap, sizeof info, &info) &&
                made->Init(dc, info.bmWidth, info.bmHeight, false, 0);
  if (copied) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    copied =
        BitBlt(made->GetDC(), 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY) != FALSE;
    // The bitmap has to leave the device context before DeleteObject, which fails on a bitmap
    // still selected.
    SelectObject(source, old);
    DeleteDC(source);
  }
  DeleteObject(bitmap);
  if (!copied) return false;
  *target = made.release();
  return true;
}

// The wider of sample and header decides: unscaled, a sample of 40 and a header of 52 give 48 and
// 60, so the column is 64. The header argument counts when headerId is below 1 or its string loads
// empty.
int MeasureColumnWidth(HDC dc, LPCWSTR sample, int headerId, LPCWSTR header) {
  std::u16string headerText;
  if (headerId >= 1) {
    SharedString loaded = LoadLanguageString((UINT)headerId, nullptr);
    if (!loaded.IsEmpty()) headerText = loaded.GetText();
  }
  if (headerText.empty() && header) headerText = std::u16string(header).substr(0, kMaxHeaderChars);
  int sampleWidth = MeasureText(dc, sample) + ScaleX(8);
  int headerWidth = MeasureText(dc, headerText.c_str()) + ScaleX(8);
  return (sampleWidth > headerWidth ? sampleWidth : headerWidth) + ScaleX(4);
}

// Replaces the masculine ordinal indicator, which looks much like a degree sign, in place. Both
// are one UTF-16 unit, so the length stays the same; the text must be writable and end in a null.
void UseDegreeSign(WCHAR* text) {
  NV_VERIFY(text);
  for (; *text; ++text) {
    if (*text == u'\u00BA') *text = u'\u00B0';
  }
}
