// Tracking a popup menu with the stylus and the keys (see menu_tracker.h).
#include "platform/menu/menu_tracker.h"

#include <cstdlib>

#include "platform/menu/menu.h"
#include "platform/menu/popup_placement.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"

namespace nvmenu {
namespace {

// Where a menu may lie: the screen less the strips of the shell (the soft-key bar, the input
// panel), whose keys must stay in sight and reachable while a menu is open; the whole screen of a
// program that shows no bar.
RECT MenuArea() {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The work area replaces the full screen only if the call succeeds and the rectangle is not
  // empty; otherwise menus would be placed in an area without size.
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left &&
      work.bottom > work.top)
    area = work;
  return area;
}

bool IsStylusMessage(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE ||
         msg == WM_LBUTTONDBLCLK;
}

bool IsKeyMessage(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN ||
         msg == WM_SYSKEYUP || msg == WM_HOTKEY;
}

}  // namespace

MenuTracker::MenuTracker(HWND owner, UINT flags)
    : owner_(owner), flags_(flags), metrics_(MenuMetrics::OfScreen()) {}

// Pops from the innermost level outwards, then drops the root, so a sub-menu's window goes before
// its parent's.
MenuTracker::~MenuTracker() {
  CloseLevelsAbove(0);
  levels_.clear();
}

UINT MenuTracker::Run(HMENU menu, int x, int y) {
  SendMessageW(owner_, WM_ENTERMENULOOP, TRUE, 0);
  if (OpenLevel(menu, 0, nullptr, nullptr, x, y)) {
    // With the capture on the root level, stylus messages come here even when the point is over
    // another window or outside the menu. The root stays open for the whole loop, because
    // CloseLevelsAbove keeps at least one level.
    SetCapture(levels_.front()->Window());
    while (!done_) {
      MSG msg;
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // The quit message belongs to the program's own loop: it is put back for it.
        if (got == 0) PostQuitMessage((int)msg.wParam);
        Cancel();
        break;
      }
      if (!Filter(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      // A dispatched message may have destroyed the owner, and then nobody is left to receive the
      // choice.
      if (!IsWindow(owner_)) Cancel();
    }
    if (GetCapture() == levels_.front()->Window()) ReleaseCapture();
  }
  // The windows are gone before the owner hears that the loop has ended, so its handler runs with
  // no menu on the screen.
  levels_.clear();
  if (IsWindow(owner_)) SendMessageW(owner_, WM_EXITMENULOOP, TRUE, 0);
  return chosen_;
}

bool MenuTracker::OpenLevel(HMENU menu, UINT position, const RECT* parentRect,
                            const RECT* itemRect, int x, int y) {
  // The owner may fill or change the menu in this message, so it must come before Build reads the
  // items. It may also destroy itself there, hence the check that follows.
  SendMessageW(owner_, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(position, FALSE));
  if (!IsWindow(owner_)) return false;
  HDC screen = GetDC(nullptr);
  MenuLayout layout = MenuLayout::Build(menu, screen, metrics_);
  ReleaseDC(nullptr, screen);
  if (layout.Empty()) return false;
  RECT area = MenuArea();
  RECT rect = parentRect ? PlaceSubmenu(layout.Size(), *parentRect, *itemRect, area)
                         : PlacePopup(layout.Size(), x, y, flags_, area);
  auto popup = MenuPopupWindow::Open(menu, std::move(layout), rect, metrics_);
  if (!popup) return false;
  levels_.push_back(std::move(popup));
  return true;
}

void MenuTracker::CloseLevelsAbove(size_t level) {
  while (levels_.size() > level + 1) levels_.pop_back();
}

void MenuTracker::OpenSelectedSubmenu(size_t level, bool selectFirst) {
  // The levels are held by pointer, so this reference and the row stay valid when OpenLevel grows
  // the vector.
  MenuPopupWindow& at = *levels_[level];
  const MenuRow* row = at.SelectedRow();
  if (!row || !row->sub || !row->IsSelectable()) return;
  // A sub-menu already open is left alone, so the release of a tap that opened it does not close
  // and reopen it.
  if (levels_.size() > level + 1 && levels_[level + 1]->Menu() == row->sub) return;
  CloseLevelsAbove(level);
  RECT parent = at.ScreenRect();
  RECT item = at.RowScreenRect(at.Selected());
  if (OpenLevel(row->sub, (UINT)at.Selected(), &parent, &item, 0, 0) && selectFirst) {
    Innermost().Select(Innermost().Layout().NextSelectable(-1, true));
  }
}

void MenuTracker::Choose(UINT command) {
  chosen_ = command;
  done_ = true;
}

void MenuTracker::Cancel() {
  chosen_ = 0;
  done_ = true;
}

bool MenuTracker::Filter(const MSG& msg) {
  if (IsStylusMessage(msg.message)) {
    // The casts keep the sign: a point left of or above the captured window has negative client
    // coordinates, and 0xFFF6 must become -10, not 65526.
    POINT p{(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
    ClientToScreen(msg.hwnd, &p);
    OnStylus(msg.message, p);
    return true;
  }
  if (IsKeyMessage(msg.message)) {
    // Only WM_KEYDOWN moves through the menu. The other key messages are still used up, so the
    // window with the focus gets no stray releases or characters.
    if (msg.message == WM_KEYDOWN) OnKey((UINT)msg.wParam);
    // A soft key pressed while its menu is open closes the menu, as a second press of the key.
    if (msg.message == WM_HOTKEY && !(LOWORD(msg.lParam) & MOD_KEYUP)) Cancel();
    return true;
  }
  return false;
}

void MenuTracker::Hit(POINT p, int* level, int* row) const {
  // Searched from the innermost level outwards, since a sub-menu may overlap its parent and then
  // lies on top.
  for (int i = (int)levels_.size() - 1; i >= 0; --i) {
    int hit = levels_[(size_t)i]->HitTest(p);
    if (hit != MenuPopupWindow::kOutside) {
      *level = i;
      *row = hit;
      return;
    }
  }
  *level = -1;
  *row = MenuPopupWindow::kOutside;
}

// Handles a press in stages: a press records where it began, moves count once they exceed the
// slop, and the release may choose. Moves and releases without a recorded press are ignored.
void MenuTracker::OnStylus(UINT msg, POINT p) {
  int level, row;
  Hit(p, &level, &row);
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    pressed_ = true;
    dragging_ = false;
    downAt_ = p;
    downMenu_ = level < 0 ? nullptr : levels_[(size_t)level]->Menu();
    downRow_ = row;
    if (level < 0) {
      Cancel();  // a tap outside every level ends the menu and is used up by it
      return;
    }
  } else if (!pressed_) {
    return;
  }
  if (msg == WM_MOUSEMOVE && !dragging_) {
    // A stylus wobbles: until it leaves the spot where it went down, the press is a tap.
    int slop = metrics_.X(4);
    if (std::abs(p.x - downAt_.x) <= slop && std::abs(p.y - downAt_.y) <= slop) return;
    dragging_ = true;
  }
  if (msg == WM_LBUTTONUP) pressed_ = false;
  if (level < 0) return;
  MenuPopupWindow& at = *levels_[(size_t)level];
  if (row == MenuPopupWindow::kScrollUp || row == MenuPopupWindow::kScrollDown) {
    if (msg != WM_MOUSEMOVE) at.Scroll(row == MenuPopupWindow::kScrollUp ? -1 : 1);
    return;
  }
  if (msg == WM_LBUTTONUP && !ReleaseMayChoose(level, row)) return;
  const MenuRow* target = row >= 0 ? &at.Layout().Rows()[(size_t)row] : nullptr;
  // A separator, a grey row or a point on no row clears the highlight instead of leaving it on the
  // previous row.
  at.Select(target && target->IsSelectable() ? row : -1);
  if (msg == WM_MOUSEMOVE) return;
  if (!target || !target->IsSelectable()) return;
  // A sub-menu opens on the press already, while a command waits for the release. Moves have
  // returned by now, so dragging highlights a row without opening it.
  if (target->sub) {
    OpenSelectedSubmenu((size_t)level, false);
  } else {
    CloseLevelsAbove((size_t)level);
    if (msg == WM_LBUTTONUP) Choose(target->id);
  }
}

// A drag may end on a row other than the one it began on; a tap must end where it began. The menu
// is compared as well as the row, because row 0 of a new sub-menu has the same index as row 0 of
// its parent.
bool MenuTracker::ReleaseMayChoose(int level, int row) const {
  if (dragging_) return true;
  return levels_[(size_t)level]->Menu() == downMenu_ && row == downRow_;
}

void MenuTracker::OnKey(UINT vk) {
  MenuPopupWindow& at = Innermost();
  size_t level = levels_.size() - 1;
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
      // With nothing selected, Down starts at the first selectable row and Up at the last. In a
      // menu with no such row the result is -1, which leaves nothing selected.
      at.Select(at.Layout().NextSelectable(at.Selected(), vk == VK_DOWN));
      return;
    case VK_RIGHT:
      OpenSelectedSubmenu(level, true);
      return;
    case VK_LEFT:
      // Closes just the innermost level: at level 1 the call gets 0 and leaves the root. In the
      // root the key does nothing.
      if (level > 0) CloseLevelsAbove(level - 1);
      return;
    case VK_RETURN: {
      const MenuRow* row = at.SelectedRow();
      if (!row || !row->IsSelectable()) return;
      if (row->sub) {
        OpenSelectedSubmenu(level, true);
      } else {
        Choose(row->id);
      }
      return;
    }
    case VK_ESCAPE:
    case VK_F1:
    case VK_F2:
      Cancel();
      return;
    default:
      return;
  }
}

}  // namespace nvmenu
