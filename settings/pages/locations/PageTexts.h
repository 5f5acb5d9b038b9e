// The language texts and the questions and messages of the location pages: every text is a
// language string by number, and a message that names a file formats its text with the path.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/window.h"

// The text of the number, or the fallback when the language library lacks it.
[[nodiscard]] std::u16string LocationPageText(int id, LPCWSTR fallback = u"");
// The question with OK and Cancel, captioned "Nimbova" or with a text; true for OK.
[[nodiscard]] bool AskOkCancel(HWND owner, int textId);
[[nodiscard]] bool AskOkCancelTitled(HWND owner, int textId, int captionId);
// The question formatted with the name, with OK and Cancel (OK the default); true for OK.
[[nodiscard]] bool AskOkCancelNamed(HWND owner, int textId, const std::u16string& name);
// The question formatted with the name, captioned with a text, with Yes (the default) and No;
// true for Yes.
[[nodiscard]] bool AskYesNoNamed(HWND owner, int textId, int captionId, const std::u16string& name);
// A message captioned "Nimbova", or with a text; a text given a path is a format of it.
void TellUser(HWND owner, int textId, UINT buttons);
void TellUserTitled(HWND owner, int textId, int captionId, UINT buttons, LPCWSTR path = nullptr);

// One item of a page's menu: its command and its text; a command of 0 is a separator.
struct CPageMenuItem {
  int command;
  std::u16string text;
};
// Empties the menu that the page's menu-bar key opens and fills it with the items; false when
// the page has no such menu.
bool FillPageMenu(HWND page, const std::vector<CPageMenuItem>& items);

// Asks the shell to open a sub-page of the type over the page; true when it opened.
bool OpenSubPage(HWND page, int parentTitle, int title, int pageType);
