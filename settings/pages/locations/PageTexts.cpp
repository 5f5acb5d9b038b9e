/*
 * Turns text numbers into the strings, message boxes and menu items that the locations page shows.
 * Each box takes its wording from LocationPageText; the asking functions reduce the answer to a
 * bool, while the telling ones go through Show, which can put one value into the text. The last
 * two functions work on windows instead: one refills the page's menu, the other asks the main
 * window for a sub page.
 */
#include "settings/pages/locations/PageTexts.h"

#include "core/base/LanguageLibrary.h"
#include "core/drawing/MenuHelpers.h"
#include "core/text/SharedString.h"
#include "platform/menu/menu.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/msgbox.h"
#include "settings/pages/OptionsPage.h"

namespace {

void Show(HWND owner, const std::u16string& text, const std::u16string& caption, UINT buttons,
          LPCWSTR path) {
  std::u16string shown = text;
  // The text is a format only when a value comes with it, so without one a percent sign shows as
  // written. The value need not be a path: callers also pass a location's name or the list's
  // limit.
  if (path) {
    SharedString formatted;
    formatted.Format(text.empty() ? u"%s" : text.c_str(), path);
    shown = formatted.GetText() ? formatted.GetText() : u"";
  }
  (void)MessageBoxW(owner, shown.c_str(), caption.c_str(), buttons);
}

}  // namespace

std::u16string LocationPageText(int id, LPCWSTR fallback) {
  const SharedString text = LoadLanguageString((UINT)id, fallback ? fallback : u"");
  return text.GetText() ? std::u16string(text.GetText()) : std::u16string();
}

bool AskOkCancel(HWND owner, int textId) {
  return MessageBoxW(owner, LocationPageText(textId).c_str(), u"Nimbova", MB_OKCANCEL) == IDOK;
}

bool AskOkCancelTitled(HWND owner, int textId, int captionId) {
  return MessageBoxW(owner, LocationPageText(textId).c_str(), LocationPageText(captionId).c_str(),
                     MB_OKCANCEL) == IDOK;
}

namespace {

// The fallback is itself a format, so where it is used the name stands alone.
std::u16string Named(int textId, const std::u16string& name) {
  SharedString formatted;
  formatted.Format(LocationPageText(textId, u"%s").c_str(), name.c_str());
  return formatted.GetText() ? formatted.GetText() : u"";
}

}  // namespace

bool AskOkCancelNamed(HWND owner, int textId, const std::u16string& name) {
  return MessageBoxW(owner, Named(textId, name).c_str(), u"Nimbova", MB_OKCANCEL) == IDOK;
}

bool AskYesNoNamed(HWND owner, int textId, int captionId, const std::u16string& name) {
  return MessageBoxW(owner, Named(textId, name).c_str(), LocationPageText(captionId).c_str(),
                     MB_YESNO | MB_DEFBUTTON1) == IDYES;
}

void TellUser(HWND owner, int textId, UINT buttons) {
  Show(owner, LocationPageText(textId), u"Nimbova", buttons, nullptr);
}

void TellUserTitled(HWND owner, int textId, int captionId, UINT buttons, LPCWSTR path) {
  Show(owner, LocationPageText(textId), LocationPageText(captionId), buttons, path);
}

bool FillPageMenu(HWND page, const std::vector<CPageMenuItem>& items) {
  HWND bar = page ? SHFindMenuBar(page) : nullptr;
  HMENU menu = bar ? (HMENU)SendMessageW(bar, SHCMBM_GETMENU, 0, 0) : nullptr;
  // The bar's second key opens the page's menu.
  HMENU popup = menu ? GetSubMenu(menu, 1) : nullptr;
  // Leaves before the old items are deleted.
  if (!popup) return false;
  while (GetMenuItemCount(popup) > 0) (void)DeleteMenu(popup, 0, MF_BYPOSITION);
  for (const CPageMenuItem& item : items) {
    // Command 0 means a separator, so no real item may use it.
    if (item.command == 0) {
      (void)AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    (void)AppendMenuW(popup, MF_STRING, (UINT_PTR)item.command, item.text.c_str());
  }
  return true;
}

bool OpenSubPage(HWND page, int parentTitle, int title, int pageType) {
  HWND main = page ? GetWindow(page, GW_OWNER) : nullptr;
  if (!main && page) main = GetParent(page);
  if (!main) return false;
  // Each title number must fit 16 bits: the parent's goes in the low word, the page's own in the
  // high word.
  return SendMessageW(main, NV_MSG_PUSH_PAGE, (WPARAM)pageType, MAKELPARAM(parentTitle, title)) !=
         0;
}
