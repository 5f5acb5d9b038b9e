#include "settings/pages/locations/PageTexts.h"

#include "core/base/LanguageLibrary.h"
#include "core/text/SharedString.h"
#include "core/drawing/MenuHelpers.h"
#include "platform/menu/menu.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/msgbox.h"
#include "settings/pages/OptionsPage.h"

namespace {

std::u16string Caption(int id) { return id == 0 ? std::u16string(u"Nimbova") : PageText(id); }

}  // namespace

std::u16string PageText(int id, LPCWSTR fallback) {
  const SharedString text = LoadLanguageString((UINT)id, fallback ? fallback : u"");
  return text.GetText() ? std::u16string(text.GetText()) : std::u16string();
}

bool AskOkCancel(HWND owner, int textId, int captionId) {
  return MessageBoxW(owner, PageText(textId).c_str(), Caption(captionId).c_str(), MB_OKCANCEL) == IDOK;
}

void TellUser(HWND owner, int textId, int captionId, UINT buttons, LPCWSTR path) {
  std::u16string text = PageText(textId);
  if (path) {
    SharedString formatted;
    formatted.Format(text.empty() ? u"%s" : text.c_str(), path);
    text = formatted.GetText() ? formatted.GetText() : u"";
  }
  (void)MessageBoxW(owner, text.c_str(), Caption(captionId).c_str(), buttons);
}

bool FillPageMenu(HWND page, const CPageMenuItem* items, int count) {
  HWND bar = page ? SHFindMenuBar(page) : nullptr;
  HMENU menu = bar ? (HMENU)SendMessageW(bar, SHCMBM_GETMENU, 0, 0) : nullptr;
  // The bar's second key opens the page's menu.
  HMENU popup = menu ? GetSubMenu(menu, 1) : nullptr;
  if (!popup) return false;
  while (GetMenuItemCount(popup) > 0) (void)DeleteMenu(popup, 0, MF_BYPOSITION);
  for (int i = 0; i < count; ++i) {
    if (items[i].command == 0) {
      (void)AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    (void)AppendMenuW(popup, MF_STRING, (UINT_PTR)items[i].command, PageText(items[i].textId).c_str());
  }
  return true;
}

bool OpenSubPage(HWND page, int parentTitle, int title, int pageType) {
  HWND main = page ? GetWindow(page, GW_OWNER) : nullptr;
  if (!main && page) main = GetParent(page);
  if (!main) return false;
  return SendMessageW(main, NV_MSG_PUSH_PAGE, (WPARAM)pageType, MAKELPARAM(parentTitle, title)) == 1;
}
