// The settings program's own window classes (its main window and its pages) behave as dialogs:
// they reserve the system dialog class's window bytes so the dialog manager can keep its state.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

// Registers the class (CS_HREDRAW | CS_VREDRAW, no cursor, no menu, the stock object of the
// brush number as background, the DIALOG class's window bytes). The class atom, 0 on failure.
[[nodiscard]] ATOM RegisterDialogClass(HINSTANCE instance, WNDPROC procedure, HICON icon,
                                       LPCWSTR className, int brush);
