/*
 * Runs the about screen as a modal dialog whose handlers share one global record, so one such
 * dialog can be up at a time. The caller's texts travel as the dialog's creation parameter to
 * WM_INITDIALOG, which stores them beside the new fonts and the menu bar. WM_PAINT then hands both
 * to a short-lived painter, and WM_DESTROY releases the fonts and the bar and clears the record.
 * The texts themselves remain the caller's.
 */
#include "about/AboutDialog.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "about/AboutPainter.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/Verify.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/empty_template.h"
#include "platform/draw/gdi.h"
#include "platform/shell/shell_ui.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

// The activation record's size on the handheld, which the shell's handlers accept.
const DWORD kActivationRecordSize = 12;
const LONG kFontHeight = 12;
const LONG kNormalWeight = 100;
const LONG kBoldWeight = 700;

// What the dialog holds from WM_INITDIALOG to WM_DESTROY.
struct CAboutDialogState {
  HFONT normalFont = nullptr;
  HFONT boldFont = nullptr;
  HWND menuBar = nullptr;
  SHACTIVATEINFO activation = {};
  // Borrowed from the caller of RunAboutDialog; null outside the dialog's life, which OnAboutPaint
  // checks.
  CAboutTexts* texts = nullptr;
};

CAboutDialogState g_about;

HFONT CreateAboutFont(LONG weight) {
  LOGFONTW font = {};
  // Scales from 96 dpi, where adding 48 before dividing by 96 rounds to the nearest pixel: 192 dpi
  // gives (12 * 192 + 48) / 96 = 24. A zero base keeps the plain 12.
  font.lfHeight = ScreenDpi().base ? (kFontHeight * ScreenDpi().y + 48) / 96 : kFontHeight;
  font.lfWeight = weight;
  wcscpy(font.lfFaceName, u"Tahoma");
  return CreateFontIndirectW(&font);
}

void CreateAboutFonts() {
  g_about.normalFont = CreateAboutFont(kNormalWeight);
  g_about.boldFont = CreateAboutFont(kBoldWeight);
}

HWND CreateAboutMenuBar(HWND dialog, const CAboutTexts& texts) {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = dialog;
  info.dwFlags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
  // With SHCMBF_HMENU this number names a menu resource, not a toolbar.
  info.nToolBarId = texts.MenuBarId;
  // The menu bars live in the language library: the platform carries no per-program resources.
  info.hInstRes = (HINSTANCE)GetLanguageDll();
  if (!SHCreateMenuBar(&info)) return nullptr;
  TBBUTTONINFOW key{};
  key.cbSize = sizeof key;
  // TBIF_BYINDEX makes the 0 sent below a position, the first key, instead of a command id. That
  // key gets the close command and the localized label in one message.
  key.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_TEXT;
  key.idCommand = NV_ABOUT_CLOSE_COMMAND;
  key.pszText = const_cast<LPWSTR>(texts.SoftKeyText.GetText());
  SendMessageW(info.hwndMB, TB_SETBUTTONINFOW, 0, (LPARAM)&key);
  return info.hwndMB;
}

void OnAboutInitDialog(HWND dialog, CAboutTexts* texts) {
  // Fonts and texts are in place before SHInitDialog, because its resizing can send WM_SIZE, and
  // that handler repaints at once.
  CreateAboutFonts();
  g_about.texts = texts;
  g_about.activation = {};
  g_about.activation.cbSize = kActivationRecordSize;
  SetWindowTextW(dialog, texts->Title);
  SHINITDLGINFO init{};
  init.dwMask = SHIDIM_FLAGS;
  init.hDlg = dialog;
  init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
  SHInitDialog(&init);
  g_about.menuBar = CreateAboutMenuBar(dialog, *texts);
}

void OnAboutCommand(HWND dialog, WPARAM wParam) {
  // The low word is the command's id. Commands with another id leave the dialog open.
  if (LOWORD(wParam) == NV_ABOUT_CLOSE_COMMAND) EndDialog(dialog, NV_ABOUT_CLOSE_COMMAND);
}

void OnAboutPaint(HWND dialog) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  // EndPaint below runs even when nothing is drawn, since each BeginPaint needs its partner.
  if (dc && g_about.texts) {
    RECT client;
    GetClientRect(dialog, &client);
    CAboutPainter(dc, client, *g_about.texts, g_about.normalFont, g_about.boldFont).Paint();
  }
  EndPaint(dialog, &paint);
}

void OnAboutDestroy() {
  if (g_about.normalFont) DeleteObject(g_about.normalFont);
  if (g_about.boldFont) DeleteObject(g_about.boldFont);
  if (g_about.menuBar) DestroyWindow(g_about.menuBar);
  // Clearing the record after the releases leaves no stale handles, and a later dialog starts from
  // the defaults.
  g_about = CAboutDialogState{};
}

INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A registered message gets its number at run time, so it cannot be a case label. The quit
  // message ends the modal loop without EndDialog.
  if (m_NV_Msg_ShutdownNow.Is(message)) {
    PostQuitMessage(0);
    return 0;
  }
  switch (message) {
    case WM_INITDIALOG:
      OnAboutInitDialog(dialog, reinterpret_cast<CAboutTexts*>(lParam));
      break;
    case WM_COMMAND:
      OnAboutCommand(dialog, wParam);
      break;
    case WM_PAINT:
      OnAboutPaint(dialog);
      break;
    case WM_SIZE:
      // The layout depends on the client size and orientation, so a resize invalidates the whole
      // area, not just the newly exposed part.
      InvalidateRect(dialog, nullptr, FALSE);
      UpdateWindow(dialog);
      break;
    case WM_ACTIVATE:
      SHHandleWMActivate(dialog, wParam, lParam, &g_about.activation, FALSE);
      break;
    case WM_SETTINGCHANGE:
      SHHandleWMSettingChange(dialog, wParam, lParam, &g_about.activation);
      break;
    case WM_DESTROY:
      OnAboutDestroy();
      break;
    default:
      break;
  }
  return 0;
}

// A popup with a caption, no controls, no menu, the default class and an empty title, at 0, 0
// with no size: the shell's dialog set-up makes it full-screen.
}  // namespace

INT_PTR RunAboutDialog(CAboutTexts* texts) {
  NV_VERIFY(texts);
  // The 32-bit elements give the template the DWORD alignment Windows requires, and the vector
  // outlives the modal call that reads it.
  const std::vector<uint32_t> dialogTemplate = nvdlg::EmptyDialogTemplate(WS_POPUP | WS_CAPTION);
  return DialogBoxIndirectParamW(texts->Instance,
                                 reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), nullptr,
                                 &AboutDialogProc, (LPARAM)texts);
}
