// What the platform keeps for each dialog besides its window: its font and dialog units, its
// procedure, whether and how it ended, its default button and the control that had the focus.
// Found by window handle; made when the dialog is made, dropped at its WM_NCDESTROY.
#pragma once

#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/draw/gdi.h"

namespace nvdlg {

struct DialogState {
  DLGPROC proc = nullptr;
  bool procInSlot = false;  // the window bytes hold DWL_DLGPROC (a class with DLGWINDOWEXTRA)
  HFONT font = nullptr;
  bool ownsFont = false;
  int baseX = 4;  // dialog base units: pixels per 4 horizontal and 8 vertical dialog units
  int baseY = 8;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  int defaultId = 0;  // DM_SETDEFID; 0 when none was set
  HWND savedFocus = nullptr;
};

class DialogRegistry {
 public:
  // The dialog's state; null for a window that is no dialog. Used on the dialog's own thread.
  [[nodiscard]] static DialogState* Find(HWND dialog);
  static DialogState* Add(HWND dialog, std::unique_ptr<DialogState> state);
  // Frees the state and the font the dialog made for itself.
  static void Remove(HWND dialog);
};

// Dialog units in pixels with the dialog's base units, to the nearest pixel.
[[nodiscard]] int DialogUnitsToX(const DialogState& state, int units);
[[nodiscard]] int DialogUnitsToY(const DialogState& state, int units);

// The dialog procedure DefDlgProcW calls for the dialog: the one in its DWL_DLGPROC slot (which
// a program may change), else the one it was made with.
[[nodiscard]] DLGPROC ProcedureOf(HWND dialog, const DialogState& state);

}  // namespace nvdlg
