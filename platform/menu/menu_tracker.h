// The modal tracking of a popup menu: the levels that are open (the menu and the sub-menus
// opened from it), the stylus and the keys that move through them, and the messages the owner
// gets while it lasts. TrackPopupMenuEx runs one tracker per call; a thread tracks one menu at a
// time. Internal to the layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "platform/menu/menu_layout.h"
#include "platform/menu/menu_popup_window.h"
#include "platform/window/window.h"

namespace nvmenu {

class MenuTracker {
 public:
  MenuTracker(HWND owner, UINT flags);
  ~MenuTracker();
  MenuTracker(const MenuTracker&) = delete;
  MenuTracker& operator=(const MenuTracker&) = delete;

  // Shows the menu at (x, y) and tracks it; the chosen command, or 0 when it was cancelled or
  // had nothing to show.
  [[nodiscard]] UINT Run(HMENU menu, int x, int y);

 private:
  // Sends WM_INITMENUPOPUP, lays the menu out and opens its window at `rect` once its size is
  // known; false when it holds nothing or the window cannot be made.
  bool OpenLevel(HMENU menu, UINT position, const RECT* parentRect, const RECT* itemRect,
                 int x, int y);
  void CloseLevelsAbove(size_t level);
  // Opens the sub-menu of the highlighted row of `level`, unless it is open already.
  void OpenSelectedSubmenu(size_t level, bool selectFirst);
  void Choose(UINT command);
  void Cancel();

  // Returns true when the message was the menu's (and is used up).
  bool Filter(const MSG& msg);
  void OnStylus(UINT msg, POINT screen);
  // Whether the release at (level, row) ends the press on a row it may act on.
  [[nodiscard]] bool ReleaseMayChoose(int level, int row) const;
  void OnKey(UINT vk);
  // The innermost level under the point and the row there; level -1 when outside every level.
  void Hit(POINT screen, int* level, int* row) const;
  MenuPopupWindow& Innermost() { return *levels_.back(); }

  HWND owner_;
  UINT flags_;
  MenuMetrics metrics_;
  std::vector<std::unique_ptr<MenuPopupWindow>> levels_;
  bool done_ = false;
  UINT chosen_ = 0;
  // A press that began while the menu was open; the release of the press that opened the menu
  // (a tap-and-hold) chooses nothing.
  bool pressed_ = false;
  // Where the press began and the row it began on. A release chooses an item only when the
  // press began on that item, or when the stylus was dragged there: a sub-menu that opens under
  // a tap would otherwise get the tap's release.
  POINT downAt_{};
  HMENU downMenu_ = nullptr;
  int downRow_ = -1;
  // The stylus moved further from downAt_ than a tap's jitter.
  bool dragging_ = false;
};

}  // namespace nvmenu
