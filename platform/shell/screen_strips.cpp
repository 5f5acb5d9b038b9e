// The shell's strips of the work area (see screen_strips.h): the menu bar's at the bottom and
// the input panel's above it, handed to the screen by owner name.
#include "platform/shell/screen_strips.h"

#include "platform/shell/input_panel.h"
#include "platform/shell/menu_bar.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace nvshell {

void UpdateScreenStrips(HWND changing, bool visible) {
  bool bar = MenuBar::AnyShown(changing, visible);
  HWND panel = EnsureInputPanel();
  bool panelUp = panel && (panel == changing ? visible : IsWindowVisible(panel) != FALSE);
  int barHeight = bar ? MenuBar::Height() : 0;
  nvwin::ReserveStrip("menu bar", nvwin::ScreenEdge::Bottom, barHeight);
  nvwin::ReserveStrip("input panel", nvwin::ScreenEdge::Bottom, panelUp ? InputPanelHeight() : 0);
  if (panel) {
    // The panel sits on the bar, or on the screen's bottom when no bar is shown.
    int top = GetSystemMetrics(SM_CYSCREEN) - barHeight - InputPanelHeight();
    SetWindowPos(panel, nullptr, 0, top, GetSystemMetrics(SM_CXSCREEN), InputPanelHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace nvshell
