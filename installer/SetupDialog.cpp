/*
 * Runs the setup dialog as a modal, full-screen window built from an empty template, with its
 * controls created in code. RunSetupDialog publishes the helper in a global, and the dialog
 * procedure forwards messages to it until the dialog ends. Initialization has a fixed order: the
 * shell sizes the window, the screen's DPI is read, the fonts are made from it, and only then are
 * the controls laid out and filled. The fonts and the menu bar belong to the helper from then
 * until the window is destroyed. Completing the dialog handles the other translations, saves the
 * language and ends the modal loop.
 */
#include "installer/SetupDialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Verify.h"
#include "installer/SetupHelperBase.h"
#include "platform/controls/controls.h"
#include "platform/controls/listbox.h"
#include "platform/controls/updown.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/empty_template.h"
#include "platform/draw/gdi.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_ui.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

const DWORD kActivationRecordSize = 12;
const int kFontHeight = 12;
const LONG kNormalWeight = 100;
const LONG kBoldWeight = 700;
const COLORREF kNoticeGrey = RGB(0x78, 0x78, 0x78);
// Pixels of exactly this colour in the set-up bitmap are left undrawn.
const COLORREF kTransparentRed = RGB(255, 0, 0);
// The maker's notice line under the controls (our own text).
const char16_t kNotice[] = u"Nimbova \u00A9 Quelmor. All rights reserved.";

const char16_t kRemoveTranslationsText[] = u"Remove other translation files";

// The check box's height: one row, or as many as its text takes beside the box on a narrow
// screen, so that the text is never cut.
int CheckBoxHeight(HWND dialog, HFONT font, int width) {
  const int row = (ScreenDpi().base ? (18 * ScreenDpi().y + 48) / 96 : 18);
  const int box = (ScreenDpi().base ? (20 * ScreenDpi().x + 48) / 96 : 20);
  HDC dc = GetDC(dialog);
  if (!dc) return row;
  // The text has to be measured in the font the check box will use, or the wrapped line count
  // could differ.
  HGDIOBJ previous = SelectObject(dc, font);
  RECT text{0, 0, width - box, 0};
  // DT_CALCRECT draws nothing; with DT_WORDBREAK it keeps the width and extends the bottom to fit
  // the wrapped lines.
  DrawTextW(dc, kRemoveTranslationsText, -1, &text, DT_WORDBREAK | DT_CALCRECT);
  SelectObject(dc, previous);
  ReleaseDC(dialog, dc);
  return std::max(row, (int)(text.bottom - text.top) + 4);
}

// The dialog's one object and the shell's activation record; one dialog per process at a time.
CSetupHelperBase* g_helper = nullptr;
SHACTIVATEINFO g_activation = {};

// Adding 48, half of 96, rounds to the nearest pixel: 6 at 120 dpi is (720 + 48) / 96 = 8. While
// the DPI base is zero, the value comes back unscaled.
int ScaledX(int v) { return ScreenDpi().base ? (v * ScreenDpi().x + 48) / 96 : v; }
int ScaledY(int v) { return ScreenDpi().base ? (v * ScreenDpi().y + 48) / 96 : v; }

// The height is scaled here, so DetectScreenDpi has to run first. The caller owns the font and
// must delete it.
HFONT CreateSetupFont(LONG weight) {
  LOGFONTW font = {};
  font.lfHeight = ScaledY(kFontHeight);
  font.lfWeight = weight;
  wcscpy(font.lfFaceName, u"Tahoma");
  return CreateFontIndirectW(&font);
}

HWND CreateChild(HWND dialog, LPCWSTR className, LPCWSTR text, DWORD style, int id,
                 const RECT& place) {
  // For a child window the menu argument carries the control id, by which GetDlgItem finds it
  // later.
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                         place.right - place.left, place.bottom - place.top, dialog,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // Without a helper, messages are left to the dialog manager's default handling.
  if (!g_helper) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return g_helper->OnInitDialog(dialog);
    case WM_COMMAND:
      return g_helper->OnCommand(dialog, wParam);
    case WM_PAINT:
      return g_helper->OnPaint(dialog);
    case WM_MOVE:
      return g_helper->OnMove(dialog);
    case WM_DESTROY:
      g_helper->OnDestroy(dialog);
      return TRUE;
    case WM_ACTIVATE:
      SHHandleWMActivate(dialog, wParam, 0, &g_activation, FALSE);
      // The shell only takes note of the activation; FALSE lets the default handling go on as
      // well.
      return FALSE;
    case WM_SETTINGCHANGE:
      SHHandleWMSettingChange(dialog, wParam, 0, &g_activation);
      return FALSE;
    default:
      return FALSE;
  }
}

// A popup with a caption, no controls, no menu, the default class and an empty title, at 0, 0
// with no size: the shell's dialog set-up makes it full-screen.
}  // namespace

CSetupHelperBase::CSetupHelperBase()
    : m_hRootKey(HKEY_CURRENT_USER),
      m_ProductName(u"Nimbova"),
      m_ConsoleExe(u"Skyloom.exe"),
      m_ShortName(u"NV"),
      m_ProductKey(u"Software\\Quelmor\\Nimbova"),
      m_SubFolder(u".") {}

void CSetupHelperBase::ShowInstallerWindow(HWND window) {
  if (!window) return;
  SetForegroundWindow(window);
  ShowWindow(window, SW_SHOW);
}

BOOL CSetupHelperBase::OnInitDialog(HWND dialog) {
  // The record is static, so it is cleared for each dialog to drop the state of an earlier one.
  g_activation = {};
  g_activation.cbSize = kActivationRecordSize;
  SHINITDLGINFO init{};
  init.dwMask = SHIDIM_FLAGS;
  init.hDlg = dialog;
  init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
  // This sizes the dialog to the screen, and CreateControls reads the client area, so it must come
  // before the layout.
  SHInitDialog(&init);
  DetectScreenDpi();
  m_NormalFont = CreateSetupFont(kNormalWeight);
  m_BoldFont = CreateSetupFont(kBoldWeight);
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = dialog;
  bar.dwFlags = SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON;
  // Null after a failure, which tells OnDestroy that there is no bar to destroy.
  m_MenuBar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;
  CreateControls(dialog, m_NormalFont, ScaledY(kFontHeight));
  // The list and the check box must exist by now, as both calls work on the controls
  // CreateControls made.
  FillLanguageList(dialog);
  CheckRemoveTranslations(dialog);
  SetWindowTextW(dialog, (std::u16string(m_ProductName.GetText()) + u" Installation").c_str());
  SetForegroundWindow(dialog);
  ShowWindow(dialog, SW_SHOW);
  return TRUE;
}

void CSetupHelperBase::CreateControls(HWND dialog, HFONT font, int fontHeight) {
  RECT client;
  GetClientRect(dialog, &client);
  // 80 is the 40-pixel margin on both sides: a client width of 240 leaves 160 for the controls.
  const int width = client.right - client.left - 80;
  // The list starts below the bitmap and the title line. At 96 dpi with a bitmap height of 0 that
  // is 18 + 12 = 30, and the check box follows at 30 + 6 + 20 = 56.
  const int listTop = ScaledY(18) + m_SetupBitmapHeight + fontHeight;
  const RECT listPlace = {40, listTop, 40 + width, listTop + ScaledY(20)};
  HWND list = CreateChild(dialog, u"listbox", nullptr, WS_TABSTOP | LBS_NOINTEGRALHEIGHT,
                          NV_SETUP_LANGUAGE_LIST, listPlace);
  // Created without a size; OnMove gives it its place at the right end of the list.
  HWND spin = CreateChild(
      dialog, UPDOWN_CLASS, nullptr,
      UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_HORZ | 0x100,
      NV_SETUP_LANGUAGE_SPIN, RECT{});
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(list), 0);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const int checkTop = listTop + ScaledY(6) + ScaledY(20);
  // Kept in a member because OnMove sets the check box's size again and needs the same height.
  m_CheckHeight = CheckBoxHeight(dialog, font, width);
  HWND check = CreateChild(dialog, u"BUTTON", kRemoveTranslationsText,
                           WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_MULTILINE,
                           NV_SETUP_REMOVE_TRANSLATIONS,
                           RECT{40, checkTop, 40 + width, checkTop + m_CheckHeight});
  SendMessageW(check, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Measured from the bottom edge: at 96 dpi the button starts 50 pixels above it, is 24 high and
  // leaves 26 below.
  const int buttonTop = client.bottom - ScaledY(50);
  HWND button =
      CreateChild(dialog, u"button", u"Complete installation", WS_TABSTOP, NV_SETUP_COMPLETE,
                  RECT{40, buttonTop, 40 + width, buttonTop + ScaledY(24)});
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetFocus(list);
}

void CSetupHelperBase::CheckRemoveTranslations(HWND dialog) {
  SendDlgItemMessageW(dialog, NV_SETUP_REMOVE_TRANSLATIONS, BM_SETCHECK, BST_CHECKED, 0);
}

// Fits the list, the spin control and the check box to the current client width, keeping their
// left and top positions. A move can arrive before the controls are made, so each handle is tested
// first.
LRESULT CSetupHelperBase::OnMove(HWND dialog) {
  RECT client;
  GetClientRect(dialog, &client);
  const int width = client.right - client.left;
  HWND list = GetDlgItem(dialog, NV_SETUP_LANGUAGE_LIST);
  HWND spin = GetDlgItem(dialog, NV_SETUP_LANGUAGE_SPIN);
  HWND check = GetDlgItem(dialog, NV_SETUP_REMOVE_TRANSLATIONS);
  if (list && spin) {
    RECT place;
    GetWindowRect(list, &place);
    // GetWindowRect gives screen coordinates while MoveWindow takes the parent's for a child; the
    // 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    // List and spin control share the width between the margins. At 96 dpi and 240 pixels the list
    // gets 240 - 26 - 80 = 134, so it runs from 40 to 174 and the spin control from 174 to 200.
    const int listWidth = width - ScaledX(26) - 80;
    MoveWindow(list, place.left, place.top, listWidth, ScaledY(20), TRUE);
    MoveWindow(spin, place.left + listWidth, place.top, ScaledX(26), ScaledY(20), TRUE);
  }
  if (check) {
    RECT place;
    GetWindowRect(check, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    MoveWindow(check, place.left, place.top, width - 80, m_CheckHeight, TRUE);
  }
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  return 0;
}

BOOL CSetupHelperBase::OnCommand(HWND dialog, WPARAM wParam) {
  const WORD command = LOWORD(wParam);
  // IDOK arrives from the shell's Done button and takes the same path as the button in the dialog.
  if (command == NV_SETUP_COMPLETE || command == IDOK) {
    // Both steps are handed the dialog, so they run before it is ended. The 1 becomes the result
    // of RunSetupDialog.
    DeleteOtherTranslations(dialog);
    SaveLanguageChoice(dialog);
    EndDialog(dialog, 1);
  }
  // Other commands count as handled and do nothing, so IDCANCEL does not close the dialog.
  return TRUE;
}

void CSetupHelperBase::OnDestroy(HWND) {
  if (m_NormalFont) DeleteObject(m_NormalFont);
  if (m_BoldFont) DeleteObject(m_BoldFont);
  if (m_MenuBar) DestroyWindow(m_MenuBar);
  // With the handles cleared, a second call finds nothing to release.
  m_NormalFont = m_BoldFont = nullptr;
  m_MenuBar = nullptr;
}

BOOL CSetupHelperBase::OnPaint(HWND dialog) {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint run even when there is no device context to draw on; BeginPaint
  // validates the window, without which WM_PAINT would keep coming.
  HDC dc = BeginPaint(dialog, &paint);
  RECT text;
  GetClientRect(dialog, &text);
  if (dc) {
    if (m_SetupBitmap) {
      // Centres the bitmap: 200 pixels wide in a client area of 240 starts at 20.
      const int x = (text.right - text.left - m_SetupBitmapWidth) / 2;
      TransparentImage(dc, x, ScaledY(4), m_SetupBitmapWidth, m_SetupBitmapHeight, m_SetupBitmap, 0,
                       0, m_SetupBitmapWidth, m_SetupBitmapHeight, kTransparentRed);
      // Moves the title below the bitmap, with the same gap under it as above; without a bitmap
      // the title starts at the top edge.
      text.top += ScaledY(8) + m_SetupBitmapHeight;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ previous = SelectObject(dc, m_BoldFont);
    const std::u16string title =
        std::u16string(u"Quelmor ") + m_ProductName.GetText() + u" Installation";
    DrawTextW(dc, title.c_str(), -1, &text, DT_CENTER | DT_TOP | DT_SINGLELINE);
    text.bottom -= ScaledY(6);
    SelectObject(dc, m_NormalFont);
    SetTextColor(dc, kNoticeGrey);
    DrawTextW(dc, kNotice, -1, &text, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    // The helper's fonts must not stay selected, as OnDestroy deletes them.
    SelectObject(dc, previous);
  }
  EndPaint(dialog, &paint);
  return TRUE;
}

INT_PTR RunSetupDialog(CSetupHelperBase* helper, HWND owner) {
  NV_VERIFY(helper);
  // Set before the call because WM_INITDIALOG arrives inside it, and cleared once the modal loop
  // has returned.
  g_helper = helper;
  // The 32-bit elements give the template the DWORD alignment Windows requires.
  const std::vector<uint32_t> dialogTemplate =
      nvdlg::EmptyDialogTemplate(WS_POPUP | WS_VISIBLE | WS_CAPTION);
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                              owner, &SetupDialogProc, 0);
  g_helper = nullptr;
  return result;
}
