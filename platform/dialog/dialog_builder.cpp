// From template to dialog, in the order a dialog's procedure and controls can rely on: window,
// state and procedure, WM_SETFONT, the controls, WM_INITDIALOG, the focus, showing.
#include "platform/dialog/dialog_builder.h"

#include <memory>

#include "platform/dialog/dialog_class.h"
#include "platform/dialog/dialog_template.h"

namespace nvdlg {
namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int MulDivRound(int value, int mul, int div) { return (int)(((long long)value * mul + div / 2) / div); }

// The dialog font of the template (made here, owned by the dialog), or the system font.
void ChooseFont(const DialogTemplate& t, DialogState* state) {
  if (t.style & DS_SETFONT) {
    HDC screen = GetDC(nullptr);
    int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    lf.lfHeight = -MulDivRound(t.pointSize, dpiY, 72);
    lf.lfWeight = FW_NORMAL;
    for (size_t i = 0; i < t.faceName.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = t.faceName[i];
    state->font = CreateFontIndirectW(&lf);
    state->ownsFont = state->font != nullptr;
  }
  if (!state->font) state->font = (HFONT)GetStockObject(SYSTEM_FONT);
}

// Base units from the font: its height, and its average character width rounded.
void MeasureBaseUnits(DialogState* state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, state->font);
  TEXTMETRICW tm{};
  SIZE size{};
  if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0) state->baseY = tm.tmHeight;
  if (GetTextExtentPoint32W(dc, kAlphabet, 52, &size) && size.cx > 0) state->baseX = (size.cx / 26 + 1) / 2;
  SelectObject(dc, old);
  DeleteDC(dc);
}

RECT ToPixels(const DialogState& s, int x, int y, int cx, int cy) {
  return RECT{DialogUnitsToX(s, x), DialogUnitsToY(s, y), DialogUnitsToX(s, x + cx), DialogUnitsToY(s, y + cy)};
}

// Where the dialog's window goes on the screen (or in its parent, for a child dialog).
POINT Origin(const DialogTemplate& t, const RECT& px, HWND owner) {
  POINT at{px.left, px.top};
  if (owner && !(t.style & DS_ABSALIGN) && !(t.style & WS_CHILD)) ClientToScreen(owner, &at);
  return at;
}

// A client area of the template's size: the window grows by its border and caption.
void FitClientArea(HWND dialog, const RECT& px, const DialogTemplate& t) {
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  int extraX = (window.right - window.left) - (client.right - client.left);
  int extraY = (window.bottom - window.top) - (client.bottom - client.top);
  int width = px.right - px.left + extraX;
  int height = px.bottom - px.top + extraY;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0, y = 0;
  if ((t.style & DS_CENTER) && !(t.style & WS_CHILD)) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + ((work.right - work.left) - width) / 2;
    y = work.top + ((work.bottom - work.top) - height) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  if (extraX || extraY || !(flags & SWP_NOMOVE)) SetWindowPos(dialog, nullptr, x, y, width, height, flags);
}

std::u16string ClassOf(const NameOrOrdinal& name, const char16_t** atomOut) {
  *atomOut = nullptr;
  if (!name.isOrdinal) return name.text;
  std::u16string predefined = PredefinedClassName(name.ordinal);
  if (predefined.empty()) *atomOut = MAKEINTATOM(name.ordinal);
  return predefined;
}

bool MakeControl(HWND dialog, HINSTANCE instance, const DialogItemTemplate& item, const DialogState& state,
                 bool setFont) {
  const char16_t* atom = nullptr;
  std::u16string cls = ClassOf(item.className, &atom);
  std::u16string title = item.title.text;
  if (item.title.isOrdinal) title = std::u16string{(char16_t)0xFFFF, (char16_t)item.title.ordinal};
  RECT px = ToPixels(state, item.x, item.y, item.cx, item.cy);
  HWND control = CreateWindowExW(item.exStyle, atom ? atom : cls.c_str(), title.c_str(), item.style | WS_CHILD,
                                 px.left, px.top, px.right - px.left, px.bottom - px.top, dialog,
                                 (HMENU)(uintptr_t)item.id, instance, const_cast<void*>(item.creationData));
  if (!control) return false;
  if (setFont) SendMessageW(control, WM_SETFONT, (WPARAM)state.font, FALSE);
  return true;
}

// Shows the dialog with the focus where WM_INITDIALOG left it: on a control of the dialog, or
// on the dialog itself so that its keys reach it.
void Show(HWND dialog, const DialogState& state) {
  ShowWindow(dialog, SW_SHOW);
  HWND want = state.savedFocus ? state.savedFocus : dialog;
  if (GetFocus() != want) SetFocus(want);
  UpdateWindow(dialog);
}

void FailWith(HWND dialog, DWORD error) {
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  SetLastError(error);
}

}  // namespace

HWND DialogBuilder::Build(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                          LPARAM initParam, bool modal) {
  DialogTemplate t;
  if (!t.Parse(dialogTemplate)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureDialogClass();
  auto state = std::make_unique<DialogState>();
  state->proc = proc;
  state->modal = modal;
  ChooseFont(t, state.get());
  MeasureBaseUnits(state.get());

  RECT px = ToPixels(*state, t.x, t.y, t.cx, t.cy);
  POINT at = Origin(t, px, owner);
  const char16_t* atom = nullptr;
  std::u16string cls = t.className.Empty() ? std::u16string(kDialogClassName) : ClassOf(t.className, &atom);
  HWND dialog = CreateWindowExW(t.exStyle, atom ? atom : cls.c_str(), t.title.c_str(), t.style & ~(DWORD)WS_VISIBLE,
                                at.x, at.y, px.right - px.left, px.bottom - px.top, owner, nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  DialogState* st = DialogRegistry::Add(dialog, std::move(state));
  SetWindowLongW(dialog, DWL_DLGPROC, (LONG_PTR)proc);
  st->procInSlot = GetWindowLongW(dialog, DWL_DLGPROC) == (LONG_PTR)proc;
  FitClientArea(dialog, px, t);

  const bool setFont = (t.style & DS_SETFONT) != 0;
  if (setFont) SendMessageW(dialog, WM_SETFONT, (WPARAM)st->font, FALSE);
  for (const DialogItemTemplate& item : t.items) {
    if (!IsWindow(dialog)) return nullptr;
    if (!MakeControl(dialog, instance, item, *st, setFont)) {
      FailWith(dialog, GetLastError());
      return nullptr;
    }
  }
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const bool focusFirst = SendMessageW(dialog, WM_INITDIALOG, (WPARAM)first, initParam) != 0;
  st = DialogRegistry::Find(dialog);
  if (!st) {  // destroyed by its own procedure
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  // The focus goes where WM_INITDIALOG put it, or to the first control when it asked for that;
  // it is given when the dialog shows.
  HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus)) {
    st->savedFocus = focus;
  } else if (focusFirst && first) {
    st->savedFocus = first;
    SetFocus(first);
  }
  if (!st->ended && (modal || (t.style & WS_VISIBLE))) Show(dialog, *st);
  return dialog;
}

}  // namespace nvdlg
