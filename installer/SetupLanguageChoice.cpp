// CSetupHelper's part of the setup dialog: the language list, the stored choice and the removal
// of the other translations.
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "installer/LanguageLibraries.h"
#include "installer/SetupDialog.h"
#include "installer/SetupHelper.h"
#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/controls/listbox.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

// The language id of the list's selection; 0 without one.
LCID SelectedLanguage(HWND dialog) {
  const LRESULT selected = SendDlgItemMessageW(dialog, NV_SETUP_LANGUAGE_LIST, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return 0;
  const LRESULT id = SendDlgItemMessageW(dialog, NV_SETUP_LANGUAGE_LIST, LB_GETITEMDATA, (WPARAM)selected, 0);
  return id == LB_ERR ? 0 : static_cast<LCID>(id);
}

}  // namespace

void CSetupHelper::FillLanguageList(HWND dialog) {
  const std::vector<nvsetup::LanguageLibrary> libraries = nvsetup::ListLanguageLibraries(nvsetup::LanguageFolder());
  for (const nvsetup::LanguageLibrary& library : libraries) {
    const LRESULT index = SendDlgItemMessageW(dialog, NV_SETUP_LANGUAGE_LIST, LB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(library.name.c_str()));
    if (index >= 0) {
      SendDlgItemMessageW(dialog, NV_SETUP_LANGUAGE_LIST, LB_SETITEMDATA, (WPARAM)index, (LPARAM)library.id);
    }
  }
  if (GetLanguageId() == 0) LoadLanguageId();
  const int preselected = nvsetup::PreselectedLanguage(libraries, GetLanguageId());
  if (preselected >= 0) SendDlgItemMessageW(dialog, NV_SETUP_LANGUAGE_LIST, LB_SETCURSEL, (WPARAM)preselected, 0);
}

void CSetupHelper::SaveLanguageChoice(HWND dialog) {
  // Without a selection nothing is stored: the suite keeps the language it had.
  const LCID chosen = SelectedLanguage(dialog);
  if (chosen == 0) return;
  SetLanguageId(chosen);
  (void)RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", chosen);
}

void CSetupHelper::DeleteOtherTranslations(HWND dialog) {
  if (SendDlgItemMessageW(dialog, NV_SETUP_REMOVE_TRANSLATIONS, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
  SaveLanguageChoice(dialog);
  // Without a chosen language there is nothing to keep apart from the rest.
  if (SelectedLanguage(dialog) == 0) return;
  nvsetup::DeleteOtherLanguageFiles(nvsetup::LanguageFolder(), GetLanguageId());
}
