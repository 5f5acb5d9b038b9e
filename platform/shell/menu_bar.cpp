// The menu bar window and its soft keys (see menu_bar.h).
#include "platform/shell/menu_bar.h"

#include <algorithm>
#include <mutex>

#include "platform/draw/gdi.h"
#include "platform/menu/menu.h"
#include "platform/menu/menu_font.h"
#include "platform/resource/resource.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/screen_strips.h"
#include "platform/window/screen.h"

namespace nvshell {
namespace {

// Turns the items of a menu into soft keys along the bottom of the screen and turns taps and hot
// keys into an open menu or a WM_COMMAND for the owner. Create hands a new MenuBar to its window;
// Proc links the two and passes messages to OnMessage, and the object is deleted when its window
// gets WM_NCDESTROY. Taps and hot keys meet in PressKey, and SlotRect gives drawing, hit tests and
// menu placement the same geometry. Bars and g_keyHolder are shared by the program's bars. The
// screen strips are worked out again when a bar is made, shown, hidden, moved or destroyed.
const char16_t kClassName[] = u"menu_worker";
// The bar's look: light text on the dark strip of the handheld's soft-key bar.
constexpr COLORREF kBarColour = 0x00643C28;      // RGB(40, 60, 100)
// A COLORREF has red in its low byte, so the hex digits read in the order blue, green, red.
constexpr COLORREF kPressedColour = 0x00A06440;  // RGB(64, 100, 160)
constexpr COLORREF kTextColour = 0x00FFFFFF;
constexpr COLORREF kGreyTextColour = 0x00A0A0A0;

// The hot-key ids under which a bar of the program holds the soft keys VK_F1 and VK_F2.
constexpr int kLeftKeyId = 0xB0F1;
constexpr int kRightKeyId = 0xB0F2;
// The window that holds both hot keys, or null. ClaimSoftKeys alone changes it, and sets it once
// both registrations have succeeded.
HWND g_keyHolder = nullptr;

// The program's bars in the order they were made; the window thread alone uses them.
std::vector<MenuBar*>& Bars() {
  // The list does not own the bars: the constructor adds one and the destructor takes it out. An
  // entry exists before its window does, so hwnd_ can still be null here.
  static std::vector<MenuBar*> bars;
  return bars;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The soft keys of a menu: one per top-level item.
std::vector<SoftKey> KeysOf(HMENU menu) {
  std::vector<SoftKey> keys;
  int count = nvmenu::ItemCount(menu);
  for (int i = 0; i < count; ++i) {
    SoftKey key;
    // A label longer than 127 characters is cut to leave room for the terminator.
    WCHAR text[128];
    GetMenuStringW(menu, (UINT)i, text, 128, MF_BYPOSITION);
    key.text = text;
    key.menu = GetSubMenu(menu, i);
    // An item with a submenu keeps SoftKey's default command. PressKey later decides by the menu,
    // not by the style.
    if (key.menu) {
      key.style = TBSTYLE_DROPDOWN;
    } else {
      UINT id = GetMenuItemID(menu, i);
      key.command = id == 0xFFFFFFFFu ? 0 : (int)id;
    }
    if (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & (MF_SEPARATOR)) continue;
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

namespace {

// One bar of the program holds the soft keys at a time (a key has one holder); whichever bar
// hears them hands them to the bar on top. When the holder goes, the newest bar takes over.
void ClaimSoftKeys(HWND leaving) {
  // A living holder keeps the keys even when a newer bar is made. Create passes null and so fills
  // just an empty place; WM_DESTROY passes the closing bar, which gets past this test if it is the
  // holder.
  if (g_keyHolder && g_keyHolder != leaving) return;
  if (g_keyHolder) {
    UnregisterHotKey(g_keyHolder, kLeftKeyId);
    UnregisterHotKey(g_keyHolder, kRightKeyId);
    g_keyHolder = nullptr;
  }
  auto& bars = Bars();
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
    HWND h = (*it)->Window();
    // At WM_DESTROY the closing bar is still in the list, so it has to be passed over by its
    // handle.
    if (!h || h == leaving) continue;
    if (RegisterHotKey(h, kLeftKeyId, 0, VK_F1) && RegisterHotKey(h, kRightKeyId, 0, VK_F2)) {
      g_keyHolder = h;
      return;
    }
    // A bar gets both keys or none: if the left was registered and the right refused, the left is
    // given back before the next bar tries.
    UnregisterHotKey(h, kLeftKeyId);
  }
}

}  // namespace

// Scaled from the screen as it is at the call, not from a bar's metrics_, so it can be asked
// without a bar and is right after a change of resolution.
int MenuBar::Height() { return nvmenu::MenuMetrics::OfScreen().Y(26); }

HWND MenuBar::Create(const SHMENUBARINFO& info) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &MenuBar::Proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
  HMENU loaded = nullptr;
  std::vector<SoftKey> keys;
  if (!(info.dwFlags & SHCMBF_EMPTYBAR)) {
    // A bar with keys must name a menu resource through SHCMBF_HMENU; an empty bar skips this test
    // and starts with neither menu nor keys.
    if (!(info.dwFlags & SHCMBF_HMENU)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    loaded = LoadMenuW(info.hInstRes, MAKEINTRESOURCEW(info.nToolBarId));
    if (!loaded) return nullptr;
    keys = KeysOf(loaded);
  }
  EnsureInputPanel();
  auto* bar = new MenuBar(info.hwndParent, loaded, std::move(keys),
                          !(info.dwFlags & SHCMBF_HIDESIPBUTTON));
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  DWORD style = WS_POPUP | ((info.dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE);
  // The bar goes along as the creation parameter because Proc needs it during this call, before
  // there is a return value to store. WS_EX_NOACTIVATE keeps a tap on the bar from activating it.
  bar->hwnd_ = CreateWindowExW(WS_EX_NOACTIVATE, kClassName, u"", style, 0, height - Height(), width,
                               Height(), info.hwndParent, nullptr, nullptr, bar);
  if (!bar->hwnd_) {
    DWORD error = GetLastError();
    delete bar;
    SetLastError(error);
    return nullptr;
  }
  // Both calls look for bars by hwnd_, so they follow the making of the window.
  ClaimSoftKeys(nullptr);
  UpdateScreenStrips();
  return bar->hwnd_;
}

MenuBar::MenuBar(HWND owner, HMENU loaded, std::vector<SoftKey> keys, bool sipButton)
    : owner_(owner), loaded_(loaded), keys_(std::move(keys)), sipButton_(sipButton),
      metrics_(nvmenu::MenuMetrics::OfScreen()) {
  Bars().push_back(this);
}

MenuBar::~MenuBar() {
  auto& bars = Bars();
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  // DestroyMenu takes the submenus along, so key menus that came from loaded_ end here. A menu set
  // later by a message is not added to loaded_, and the bar does not destroy it.
  if (loaded_) DestroyMenu(loaded_);
}

// The newest visible bar wins, by the order of making and not by the windows' stacking order.
MenuBar* MenuBar::OnTop() {
  auto& bars = Bars();
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
    if ((*it)->hwnd_ && IsWindowVisible((*it)->hwnd_)) return *it;
  }
  return nullptr;
}

bool MenuBar::AnyShown(HWND changing, bool visible) {
  for (MenuBar* bar : Bars()) {
    if (!bar->hwnd_) continue;
    // When the only bar is about to hide, IsWindowVisible still says yes, but changing names that
    // bar and visible is false, so the answer is already false.
    if (bar->hwnd_ == changing ? visible : IsWindowVisible(bar->hwnd_) != FALSE) return true;
  }
  return false;
}

void MenuBar::SetSipButton(HWND hwnd, bool shown) {
  for (MenuBar* bar : Bars()) {
    if (bar->hwnd_ != hwnd || bar->sipButton_ == shown) continue;
    bar->sipButton_ = shown;
    // The whole bar is redrawn, since the button's width is taken from both key slots.
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

bool MenuBar::IsBar(HWND hwnd) {
  for (MenuBar* bar : Bars()) {
    // The first test keeps a null handle from matching a bar whose window is not made yet.
    if (bar->hwnd_ && bar->hwnd_ == hwnd) return true;
  }
  return false;
}

// Of several bars with one owner the newest is found; once it is gone, the one before it is found
// again.
HWND MenuBar::OfOwner(HWND owner) {
  auto& bars = Bars();
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
    if ((*it)->owner_ == owner && (*it)->hwnd_) return (*it)->hwnd_;
  }
  return nullptr;
}

LRESULT MenuBar::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* bar = static_cast<MenuBar*>(cs->lpCreateParams);
    bar->hwnd_ = hwnd;
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(bar));
  }
  auto* bar = reinterpret_cast<MenuBar*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (!bar) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // This runs while the handle still exists, so the hot keys can be unregistered from it.
  if (msg == WM_DESTROY) ClaimSoftKeys(hwnd);
  if (msg == WM_NCDESTROY) {
    // The link is cleared first so that a later message cannot reach the deleted bar. The strips
    // come after the delete, when the bar has left the list and no longer counts as shown.
    SetWindowLongW(hwnd, GWL_USERDATA, 0);
    delete bar;
    UpdateScreenStrips();
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return bar->OnMessage(msg, wParam, lParam);
}

LRESULT MenuBar::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so a separate erase would just add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (dc) Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) {
        // The screen turned or changed its resolution: the bar keeps to the new bottom edge.
        metrics_ = nvmenu::MenuMetrics::OfScreen();
        // Height reads the screen itself, but SlotRect and Paint use metrics_, which is why that
        // is renewed before the bar is moved and redrawn.
        SetWindowPos(hwnd_, nullptr, 0, GetSystemMetrics(SM_CYSCREEN) - Height(),
                     GetSystemMetrics(SM_CXSCREEN), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateScreenStrips();
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      break;
    case WM_SHOWWINDOW:
      // Sent before the change: the bar's strip follows what it is about to be.
      UpdateScreenStrips(hwnd_, wParam != 0);
      break;
    case WM_LBUTTONDOWN:
      pressedSlot_ = SlotAt((short)LOWORD(lParam));
      SetCapture(hwnd_);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      // The slot is copied and the field cleared before the press, because PressKey sets
      // pressedSlot_ again while a menu is open.
      int slot = pressedSlot_;
      pressedSlot_ = -1;
      if (GetCapture() == hwnd_) ReleaseCapture();
      InvalidateRect(hwnd_, nullptr, FALSE);
      // Under capture the release can lie left of the bar; the cast to short keeps such an x
      // negative and SlotAt gives -1. A release over another slot presses nothing.
      if (slot >= 0 && slot == SlotAt((short)LOWORD(lParam))) {
        if (slot == 2) {
          SipShowIM(InputPanelShown() ? SIPF_OFF : SIPF_ON);
        } else {
          PressKey((size_t)slot);
        }
      }
      return 0;
    }
    case WM_HOTKEY: {
      if (LOWORD(lParam) & MOD_KEYUP) return 0;
      MenuBar* top = OnTop();
      if (top && (wParam == kLeftKeyId || wParam == kRightKeyId)) top->PressKey(wParam == kLeftKeyId ? 0 : 1);
      return 0;
    }
    case TB_BUTTONCOUNT:
      return (LRESULT)keys_.size();
    case TB_HIDEBUTTON: {
      int i = KeyIndex(wParam, false);
      if (i < 0) return FALSE;
      SoftKey& key = keys_[(size_t)i];
      key.state = LOWORD(lParam) ? (BYTE)(key.state | TBSTATE_HIDDEN) : (BYTE)(key.state & ~TBSTATE_HIDDEN);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    }
    case TB_DELETEBUTTON:
      if (wParam >= keys_.size()) return FALSE;
      // Later keys move down one place: deleting key 0 puts the former right key in the left slot
      // and a third key, if there is one, in the right.
      keys_.erase(keys_.begin() + (long)wParam);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    case TB_GETBUTTONINFOW:
      return GetButtonInfo(wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam));
    case TB_SETBUTTONINFOW:
      return SetButtonInfo(wParam, reinterpret_cast<const TBBUTTONINFOW*>(lParam));
    case SHCMBM_GETMENU:
      return (LRESULT)loaded_;
    case SHCMBM_GETSUBMENU: {
      // The command comes in lParam here, while SHCMBM_SETSUBMENU has it in wParam and the new
      // menu in lParam.
      int i = KeyIndex((WPARAM)lParam, false);
      return i < 0 ? 0 : (LRESULT)keys_[(size_t)i].menu;
    }
    case SHCMBM_SETSUBMENU: {
      int i = KeyIndex(wParam, false);
      if (i < 0) return 0;
      HMENU old = keys_[(size_t)i].menu;
      keys_[(size_t)i].menu = reinterpret_cast<HMENU>(lParam);
      return (LRESULT)old;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

int MenuBar::KeyIndex(WPARAM commandOrIndex, bool byIndex) const {
  if (byIndex) return commandOrIndex < keys_.size() ? (int)commandOrIndex : -1;
  for (size_t i = 0; i < keys_.size(); ++i) {
    // When keys share a command, the first one is taken.
    if (keys_[i].command == (int)commandOrIndex) return (int)i;
  }
  return -1;
}

LRESULT MenuBar::GetButtonInfo(WPARAM wParam, TBBUTTONINFOW* info) const {
  if (!info || info->cbSize != sizeof(TBBUTTONINFOW)) return -1;
  int i = KeyIndex(wParam, (info->dwMask & TBIF_BYINDEX) != 0);
  if (i < 0) return -1;
  const SoftKey& key = keys_[(size_t)i];
  if (info->dwMask & TBIF_COMMAND) info->idCommand = key.command;
  if (info->dwMask & TBIF_IMAGE) info->iImage = key.image;
  if (info->dwMask & TBIF_STATE) info->fsState = key.state;
  if (info->dwMask & TBIF_STYLE) info->fsStyle = key.style;
  if (info->dwMask & TBIF_LPARAM) info->lParam = (DWORD_PTR)key.menu;
  if (info->dwMask & TBIF_SIZE) {
    // Keys from the third on have no slot of their own and report the width of the right one.
    RECT r = SlotRect(i < 2 ? i : 1);
    info->cx = (WORD)(r.right - r.left);
  }
  if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
    // One place is kept for the terminator: with cchText 5, the text "Options" comes back as
    // "Opti".
    size_t n = std::min(key.text.size(), (size_t)info->cchText - 1);
    key.text.copy(info->pszText, n);
    info->pszText[n] = 0;
  }
  return i;
}

LRESULT MenuBar::SetButtonInfo(WPARAM wParam, const TBBUTTONINFOW* info) {
  if (!info || info->cbSize != sizeof(TBBUTTONINFOW)) return FALSE;
  int i = KeyIndex(wParam, (info->dwMask & TBIF_BYINDEX) != 0);
  if (i < 0) return FALSE;
  // The key is looked up before its command can change, so the other fields still go to the same
  // key.
  SoftKey& key = keys_[(size_t)i];
  if (info->dwMask & TBIF_COMMAND) key.command = info->idCommand;
  if (info->dwMask & TBIF_IMAGE) key.image = info->iImage;
  if (info->dwMask & TBIF_STATE) key.state = info->fsState;
  if (info->dwMask & TBIF_STYLE) key.style = info->fsStyle;
  if (info->dwMask & TBIF_LPARAM) key.menu = reinterpret_cast<HMENU>(info->lParam);
  if (info->dwMask & TBIF_TEXT) key.text = info->pszText ? info->pszText : u"";
  InvalidateRect(hwnd_, nullptr, FALSE);
  return TRUE;
}

// A hidden key leaves its slot empty; its neighbour does not move over. The pointer holds until
// keys_ next changes.
SoftKey* MenuBar::KeyInSlot(size_t slot) {
  if (slot >= keys_.size() || slot > 1) return nullptr;
  SoftKey* key = &keys_[slot];
  return key->Hidden() ? nullptr : key;
}

void MenuBar::PressKey(size_t slot) {
  SoftKey* key = KeyInSlot(slot);
  // A bar held by a box or dialog of its program (modal_loop.h) takes no key: the soft-key keys
  // reach it as hot keys, which come whether or not it takes input.
  if (!key || !key->Enabled() || !IsWindow(owner_) || !IsWindowEnabled(hwnd_)) return;
  if (key->menu) {
    RECT r = SlotRect((int)slot);
    // The menu stands on the bar's top edge and grows upward, lined up with the outer edge of its
    // key.
    POINT corner{slot == 0 ? r.left : r.right, 0};
    ClientToScreen(hwnd_, &corner);
    pressedSlot_ = (int)slot;
    InvalidateRect(hwnd_, nullptr, FALSE);
    // The pressed look is painted now, because the menu call does not return until the menu
    // closes.
    UpdateWindow(hwnd_);
    // Kept in a local because the bar object is deleted with its window, after which hwnd_ must
    // not be read.
    HWND self = hwnd_;
    TrackPopupMenuEx(key->menu, TPM_BOTTOMALIGN | (slot == 0 ? TPM_LEFTALIGN : TPM_RIGHTALIGN),
                     corner.x, corner.y, owner_, nullptr);
    // The owner may have destroyed the bar while its menu was open.
    if (!IsWindow(self)) return;
    pressedSlot_ = -1;
    InvalidateRect(hwnd_, nullptr, FALSE);
    return;
  }
  // Posted, not sent, so a handler that destroys the bar runs after this method has returned.
  PostMessageW(owner_, WM_COMMAND, MAKEWPARAM(key->command, 0), (LPARAM)hwnd_);
}

RECT MenuBar::SlotRect(int slot) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  int sip = sipButton_ ? metrics_.X(36) : 0;
  // With a client width of 240 and a button of 36, half is 102: left 0 to 102, button 102 to 138,
  // right 138 to 240. An odd pixel goes to the right slot.
  int half = (client.right - sip) / 2;
  switch (slot) {
    case 0:
      return RECT{0, 0, half, client.bottom};
    case 1:
      return RECT{half + sip, 0, client.right, client.bottom};
    default:
      return RECT{half, 0, half + sip, client.bottom};
  }
}

int MenuBar::SlotAt(int x) const {
  for (int slot = 0; slot < 3; ++slot) {
    RECT r = SlotRect(slot);
    if (x >= r.left && x < r.right) return slot == 2 && !sipButton_ ? -1 : slot;
  }
  return -1;
}

void MenuBar::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  Fill(dc, client, kBarColour);
  nvmenu::MenuFont font(dc, metrics_, true);
  SetBkMode(dc, TRANSPARENT);
  for (size_t slot = 0; slot < 2 && slot < keys_.size(); ++slot) {
    const SoftKey& key = keys_[slot];
    if (key.Hidden()) continue;
    RECT r = SlotRect((int)slot);
    if (pressedSlot_ == (int)slot) Fill(dc, r, kPressedColour);
    SetTextColor(dc, key.Enabled() ? kTextColour : kGreyTextColour);
    // DT_VCENTER works just together with DT_SINGLELINE, and DT_NOPREFIX draws an ampersand as it
    // stands.
    DrawTextW(dc, key.text.c_str(), (int)key.text.size(), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (sipButton_) PaintSipButton(dc, SlotRect(2));
}

void MenuBar::PaintSipButton(HDC dc, const RECT& r) const {
  // A small keyboard: a frame with two rows of keys.
  int w = metrics_.X(20), h = metrics_.Y(12);
  int left = (r.left + r.right - w) / 2, top = (r.top + r.bottom - h) / 2;
  RECT frame{left, top, left + w, top + h};
  Fill(dc, frame, InputPanelShown() ? kPressedColour : kBarColour);
  HBRUSH white = CreateSolidBrush(kTextColour);
  FrameRect(dc, &frame, white);
  // A key and a gap are each a seventh of the frame's width, and at least one pixel so that keys
  // do not vanish on a small screen.
  int key = std::max(1, w / 7);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) {
      // With h at 12, the rows start 3 and 7 pixels below the top and are 2 high.
      int x = left + key * (1 + 2 * k), y = top + (row == 0 ? h / 4 : h / 2 + h / 8);
      RECT cell{x, y, x + key, y + std::max(1, h / 6)};
      FillRect(dc, &cell, white);
    }
  }
  DeleteObject(white);
}

}  // namespace nvshell
