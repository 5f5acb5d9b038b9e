// The colour dialog is an ordinary dialog of the dialog system, filling the work area as the
// handheld's common dialogs do: swatches drawn and tapped on the dialog itself, and three
// digits-only boxes with up-downs for the red, green and blue values, so that every colour can
// be had with the stylus or the keys.
#include "platform/dialog/choose_color.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/dialog/color_dialog_layout.h"
#include "platform/dialog/dialog.h"
#include "platform/window/screen.h"

namespace nvctl {
namespace {

constexpr int kRedId = 706, kGreenId = 707, kBlueId = 708;

// Lives on the stack of ChooseColorW for the length of the modal call; the dialog keeps only a
// pointer to it in DWL_USER.
struct ColorDialogState {
  CHOOSECOLORW* cc = nullptr;
  COLORREF current = 0;
  bool updating = false;  // the boxes are being filled from a swatch: no echo back
  ColorDialogLayout layout;
};

ColorDialogState* StateOf(HWND dialog) {
  return reinterpret_cast<ColorDialogState*>(GetWindowLongW(dialog, DWL_USER));
}

// Each SetDlgItemInt makes its box report EN_CHANGE, which would run ReadValues halfway through.
// Going from black to RGB(255, 128, 0), the change of red alone would read back (255, 0, 0), and
// green would then be filled with 0 instead of 128. The flag holds that back until all three boxes
// agree with s.current.
void ShowValues(HWND dialog, ColorDialogState& s) {
  s.updating = true;
  SetDlgItemInt(dialog, kRedId, GetRValue(s.current), FALSE);
  SetDlgItemInt(dialog, kGreenId, GetGValue(s.current), FALSE);
  SetDlgItemInt(dialog, kBlueId, GetBValue(s.current), FALSE);
  s.updating = false;
  InvalidateRect(dialog, nullptr, FALSE);
}

// The way back from the boxes to the colour. An empty box counts as 0, and since three digits
// allow up to 999, larger numbers are cut to 255; the box itself keeps what was typed.
void ReadValues(HWND dialog, ColorDialogState& s) {
  auto value = [&](int id) {
    BOOL ok = FALSE;
    const UINT v = GetDlgItemInt(dialog, id, &ok, FALSE);
    return (BYTE)std::min<UINT>(ok ? v : 0, 255);
  };
  s.current = RGB(value(kRedId), value(kGreenId), value(kBlueId));
  InvalidateRect(dialog, &s.layout.preview, FALSE);
}

void MakeControls(HWND dialog, ColorDialogState& s) {
  HFONT font = (HFONT)SendMessageW(dialog, WM_GETFONT, 0, 0);
  const char16_t* names[3] = {u"Red:", u"Green:", u"Blue:"};
  const int ids[3] = {kRedId, kGreenId, kBlueId};
  for (int i = 0; i < 3; ++i) {
    const RECT& l = s.layout.labels[i];
    const RECT& e = s.layout.edits[i];
    HWND label =
        CreateWindowExW(0, u"STATIC", names[i], WS_CHILD | WS_VISIBLE | SS_RIGHT, l.left, l.top,
                        l.right - l.left, l.bottom - l.top, dialog, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(
        0, u"EDIT", u"",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, e.left, e.top,
        e.right - e.left, e.bottom - e.top, dialog, (HMENU)(uintptr_t)ids[i], nullptr, nullptr);
    // UDS_AUTOBUDDY ties the up-down to the window created just before it, so it must directly
    // follow its edit box. UDS_ALIGNRIGHT then places it at that box's right edge, which is why
    // only its width is given here.
    HWND spin = CreateWindowExW(0, u"msctls_updown32", u"",
                                WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                    UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                0, 0, s.layout.spinWidth, 0, dialog, nullptr, nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, (WPARAM)font, 0);
    SendMessageW(edit, WM_SETFONT, (WPARAM)font, 0);
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    // An up-down starts with a range from 100 down to 0, where the up arrow lowers the value; this
    // range makes it count upwards to 255.
    SendMessageW(spin, UDM_SETRANGE32, 0, 255);
  }
  const char16_t* buttons[2] = {u"OK", u"Cancel"};
  const RECT* places[2] = {&s.layout.ok, &s.layout.cancel};
  for (int i = 0; i < 2; ++i) {
    const RECT& b = *places[i];
    HWND button = CreateWindowExW(
        0, u"BUTTON", buttons[i],
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), b.left,
        b.top, b.right - b.left, b.bottom - b.top, dialog,
        (HMENU)(uintptr_t)(i == 0 ? IDOK : IDCANCEL), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, (WPARAM)font, 0);
  }
}

// The order matters: the state is stored first because later steps make the boxes send messages
// that need it, the window is moved before its client size is measured, and the boxes must exist
// before ShowValues fills them.
BOOL OnInit(HWND dialog, ColorDialogState* s) {
  SetWindowLongW(dialog, DWL_USER, reinterpret_cast<LONG_PTR>(s));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  MoveWindow(dialog, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
  RECT client{};
  GetClientRect(dialog, &client);
  HDC dc = GetDC(dialog);
  s->layout = LayOutColorDialog(client, GetDeviceCaps(dc, LOGPIXELSX));
  ReleaseDC(dialog, dc);
  MakeControls(dialog, *s);
  ShowValues(dialog, *s);
  return TRUE;
}

// Grows outwards by one pixel per pass: with a width of 2, a rectangle from 10 to 20 gets one
// frame at 10 to 20 and one at 9 to 21.
void Frame(HDC dc, const RECT& r, int width, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  for (int i = 0; i < width; ++i) {
    RECT f{r.left - i, r.top - i, r.right + i, r.bottom + i};
    FrameRect(dc, &f, brush);
  }
  DeleteObject(brush);
}

void Swatch(HDC dc, const RECT& r, COLORREF colour, bool chosen) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  // The mark starts one pixel outside the swatch and leaves its colour uncovered; a width of 2
  // stays within the gap of 3 that the layout leaves at 96 DPI.
  if (chosen)
    Frame(dc, RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, Scaled(dc, 2),
          GetSysColor(COLOR_HIGHLIGHT));
}

void OnPaint(HWND dialog, const ColorDialogState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  RECT client{};
  GetClientRect(dialog, &client);
  // The background is filled here because WM_ERASEBKGND is answered without drawing.
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, FontOrSystem((HFONT)SendMessageW(dialog, WM_GETFONT, 0, 0)));
  RECT heading = s.layout.basicHeading;
  DrawTextW(dc, u"Basic colors:", -1, &heading, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  heading = s.layout.customHeading;
  DrawTextW(dc, u"Custom colors:", -1, &heading, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  SelectObject(dc, old);
  for (size_t i = 0; i < s.layout.basic.size(); ++i)
    Swatch(dc, s.layout.basic[i], BasicColor(i), BasicColor(i) == s.current);
  for (size_t i = 0; i < s.layout.custom.size(); ++i) {
    // Without the caller's array the custom swatches show white, and OnTap ignores taps on them.
    const COLORREF c = s.cc->lpCustColors ? s.cc->lpCustColors[i] : RGB(255, 255, 255);
    Swatch(dc, s.layout.custom[i], c, false);
  }
  Swatch(dc, s.layout.preview, s.current, false);
  EndPaint(dialog, &ps);
}

// The right and bottom edges lie outside, as in GDI's own rectangles.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void Pick(HWND dialog, ColorDialogState& s, COLORREF colour) {
  // Custom colours come from the caller and may carry bits above the blue byte; without the mask
  // the comparison with BasicColor in OnPaint would miss a match.
  s.current = colour & 0xFFFFFF;
  ShowValues(dialog, s);
}

void OnTap(HWND dialog, ColorDialogState& s, POINT p) {
  for (size_t i = 0; i < s.layout.basic.size(); ++i)
    if (Inside(s.layout.basic[i], p)) Pick(dialog, s, BasicColor(i));
  for (size_t i = 0; i < s.layout.custom.size() && s.cc->lpCustColors; ++i)
    if (Inside(s.layout.custom[i], p)) Pick(dialog, s, s.cc->lpCustColors[i]);
}

// TRUE means handled, and DefDlgProcW then returns what DWL_MSGRESULT holds; FALSE leaves the
// message to its default handling. Messages that come before WM_INITDIALOG has stored the state
// take that second way.
INT_PTR ColorDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInit(dialog, reinterpret_cast<ColorDialogState*>(lParam));
  ColorDialogState* s = StateOf(dialog);
  if (!s) return FALSE;
  switch (msg) {
    case WM_PAINT:
      OnPaint(dialog, *s);
      return TRUE;
    case WM_ERASEBKGND:
      // The 1 reports the background as erased, so it is not filled once here and again in
      // OnPaint.
      SetWindowLongW(dialog, DWL_MSGRESULT, 1);
      return TRUE;
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign: 0xFFFF is -1, not 65535.
      OnTap(dialog, *s, POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kRedId:
        case kGreenId:
        case kBlueId:
          if (HIWORD(wParam) == EN_CHANGE && !s->updating) ReadValues(dialog, *s);
          return TRUE;
        case IDOK:
          // The caller's structure is written only here, so a cancelled dialog leaves rgbResult as
          // it was.
          s->cc->rgbResult = s->current;
          EndDialog(dialog, IDOK);
          return TRUE;
        // Closing the window arrives here too, since DefDlgProcW turns WM_CLOSE into this command.
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// A template with no controls and the title "Color": the controls are laid out for the screen
// once the dialog knows its size.
std::vector<uint32_t> DialogTemplate() {
  std::vector<uint8_t> bytes(sizeof(DLGTEMPLATE), 0);
  DLGTEMPLATE t{};
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
  // Any size would do, as OnInit moves the dialog over the whole work area.
  t.cx = 160;
  t.cy = 200;
  std::memcpy(bytes.data(), &t, sizeof t);
  const char16_t tail[] = u"\0\0Color";  // no menu, the dialog class, the title
  const auto* raw = reinterpret_cast<const uint8_t*>(tail);
  // sizeof counts the closing null as well, which ends the title.
  bytes.insert(bytes.end(), raw, raw + sizeof tail);
  // A dialog template must start on a 4-byte boundary, which a vector of 32-bit words gives; the
  // length is rounded up, so 34 bytes take 9 words.
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4, 0);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  return aligned;
}

}  // namespace
}  // namespace nvctl

BOOL ChooseColorW(LPCHOOSECOLORW lpcc) {
  if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  nvctl::ColorDialogState state;
  state.cc = lpcc;
  state.current = (lpcc->Flags & CC_RGBINIT) ? (lpcc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
  const std::vector<uint32_t> dialogTemplate = nvctl::DialogTemplate();
  // Returns only once the dialog has ended, so state and the template outlive their use by it.
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                              lpcc->hwndOwner, &nvctl::ColorDialogProc, (LPARAM)&state);
  // A dialog that could not be created gives no IDOK either and so counts as cancelled.
  return result == IDOK ? TRUE : FALSE;
}
