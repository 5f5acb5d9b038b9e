// The menu bar of a window: a window of the program along the bottom of the screen with two soft
// keys (and the input-panel button between them), made from a menu of a resource library. It
// answers the tool-bar and menu-bar messages that change its keys, and it presses a key for a
// tap or for the soft-key keys VK_F1 and VK_F2. Internal to the layer (the suite uses
// shell_ui.h).
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/menu/menu_layout.h"
#include "platform/shell/shell_ui.h"
#include "platform/shell/soft_key.h"

namespace nvshell {

class MenuBar {
 public:
  // Makes the bar that the structure describes; null with the last error set.
  [[nodiscard]] static HWND Create(const SHMENUBARINFO& info);
  // The bar of the window's program shown on top, which takes the soft keys; null when none.
  [[nodiscard]] static MenuBar* OnTop();
  [[nodiscard]] static HWND OfOwner(HWND owner);
  [[nodiscard]] static bool IsBar(HWND hwnd);
  // The height of a bar on this screen.
  [[nodiscard]] static int Height();
  // Whether a bar of the program is shown; `changing` is taken as `visible` (for a window whose
  // visibility is about to change).
  [[nodiscard]] static bool AnyShown(HWND changing, bool visible);

  // Shows or leaves out the input-panel button of the bar.
  static void SetSipButton(HWND bar, bool shown);

  // Presses the left (0) or right (1) soft key: opens its menu or posts its command.
  void PressKey(size_t slot);
  [[nodiscard]] HWND Window() const { return hwnd_; }

 private:
  MenuBar(HWND owner, HMENU loaded, std::vector<SoftKey> keys, bool sipButton);
  ~MenuBar();
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // The slot (0 left, 1 right, 2 the input-panel button) under a client x; -1 for none.
  [[nodiscard]] int SlotAt(int x) const;
  [[nodiscard]] RECT SlotRect(int slot) const;
  [[nodiscard]] int KeyIndex(WPARAM commandOrIndex, bool byIndex) const;
  [[nodiscard]] SoftKey* KeyInSlot(size_t slot);
  LRESULT GetButtonInfo(WPARAM wParam, TBBUTTONINFOW* info) const;
  LRESULT SetButtonInfo(WPARAM wParam, const TBBUTTONINFOW* info);
  void Paint(HDC dc) const;
  void PaintSipButton(HDC dc, const RECT& r) const;

  HWND hwnd_ = nullptr;
  HWND owner_;
  HMENU loaded_;  // the menu the bar was made from; destroyed with the bar
  std::vector<SoftKey> keys_;
  bool sipButton_;
  nvmenu::MenuMetrics metrics_;
  int pressedSlot_ = -1;
};

}  // namespace nvshell
