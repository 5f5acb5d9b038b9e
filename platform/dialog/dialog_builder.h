// Makes a dialog from its template: the window of the template's class at its place in pixels,
// the dialog font, every control, WM_INITDIALOG and the first focus, shown as the template (or a
// modal run) asks.
#pragma once

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_state.h"

namespace nvdlg {

class DialogBuilder {
 public:
  // The dialog, or null (last error set) when it cannot be made. A modal dialog is shown even
  // when its template lacks WS_VISIBLE, unless it ended during WM_INITDIALOG.
  [[nodiscard]] static HWND Build(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                                  LPARAM initParam, bool modal);
};

}  // namespace nvdlg
