// The input panel of the program's screen: a window of class "SipWndClass" that lies above the
// menu bar while it is up. Programs show and hide it with SipShowIM, SHSipPreference or
// ShowWindow on the window they find by its class; every change of its state reaches the
// program's top-level windows as WM_SETTINGCHANGE with SPI_SETSIPINFO. Internal to the layer.
#pragma once

#include "platform/base/types.h"

namespace nvshell {

// Makes the program's input panel (hidden) unless it exists; returns it.
HWND EnsureInputPanel();
[[nodiscard]] bool InputPanelShown();
[[nodiscard]] int InputPanelHeight();

}  // namespace nvshell
