/*
 * Keeps a process-wide table of menus and answers the calls that build, change and read them. A
 * menu is a vector of items, and an item refers to its sub-menu by handle, so a menu tree is
 * walked through repeated table lookups. Calls lock the table, resolve a handle and a position or
 * command id to a menu and index, then act on that item. Helpers ending in Locked expect g_lock to
 * be held already; the mutex is not recursive, so code holding it must not call back into the
 * public functions.
 */
#include "platform/menu/menu.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// These bits and kStateBits do not overlap, which lets GetMenuState merge an item's type and state
// into one value and leave both readable.
constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                           MFT_RADIOCHECK | MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT kNotFound = 0xFFFFFFFFu;

struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;
  // The command id, or for an item with a sub-menu its handle cut to UINT. A plain separator keeps
  // 0.
  UINT id = 0;
  // A handle rather than a pointer, looked up again at each use, so a sub-menu that has since been
  // destroyed is simply not found.
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;  // the owner's value of a bitmap or owner-drawn item
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

std::mutex g_lock;
// The table owns the menus through unique_ptr, so a Menu keeps its address when the map rehashes.
// Handles rely on this, because a handle is that address.
std::unordered_map<HMENU, std::unique_ptr<Menu>>& Menus() {
  static std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
  return menus;
}

// Sets the last error on a miss. The recursive walks query the table directly instead, so a stale
// sub-menu handle does not disturb the error.
Menu* MenuLocked(HMENU h) {
  auto it = Menus().find(h);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HMENU NewMenu(bool popup) {
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  // The handle must be taken before the move below empties m.
  HMENU h = reinterpret_cast<HMENU>(m.get());
  std::lock_guard<std::mutex> g(g_lock);
  Menus()[h] = std::move(m);
  return h;
}

void DestroyLocked(HMENU h) {
  auto it = Menus().find(h);
  if (it == Menus().end()) return;
  // The menu leaves the table before its sub-menus are visited, so a handle met a second time is
  // no longer found and the recursion ends. The local pointer keeps the items alive during the
  // loop.
  std::unique_ptr<Menu> m = std::move(it->second);
  Menus().erase(it);
  for (Item& item : m->items) {
    if (item.sub) DestroyLocked(item.sub);
  }
}

// Whether `target` is `from` or lies below it.
bool ReachesLocked(HMENU from, HMENU target) {
  if (from == target) return true;
  auto it = Menus().find(from);
  if (it == Menus().end()) return false;
  for (const Item& item : it->second->items) {
    if (item.sub && ReachesLocked(item.sub, target)) return true;
  }
  return false;
}

// Valid only while the lock is held and the menu's items are unchanged, since an insertion or
// removal shifts the index.
struct Where {
  Menu* menu = nullptr;
  size_t index = 0;
};

// By command: the first item with the id, depth first; an item that opens a sub-menu answers
// to the sub-menu's handle as its id.
bool FindByCommandLocked(HMENU h, UINT id, Where* w) {
  auto it = Menus().find(h);
  if (it == Menus().end()) return false;
  Menu* m = it->second.get();
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& item = m->items[i];
    if (item.id == id) {
      *w = {m, i};
      return true;
    }
    // A sub-menu is searched before the items that follow it: if a popup holding id 7 precedes a
    // plain item 7, the popup's item is found.
    if (item.sub && FindByCommandLocked(item.sub, id, w)) return true;
  }
  return false;
}

// A position counts only within h itself, while a command id is also searched in sub-menus, so
// w->menu may differ from h.
bool FindLocked(HMENU h, UINT pos, UINT flags, Where* w) {
  Menu* m = MenuLocked(h);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (pos < m->items.size()) {
      *w = {m, pos};
      return true;
    }
  } else if (FindByCommandLocked(h, pos, w)) {
    return true;
  }
  SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return false;
}

// Builds the item that AppendMenuW, InsertMenuW and ModifyMenuW describe.
bool MakeItemLocked(HMENU owner, UINT flags, UINT_PTR idOrMenu, LPCWSTR text, Item* out) {
  Item item;
  item.state = flags & kStateBits;
  item.type = flags & (MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_RIGHTJUSTIFY);
  // The first matching kind wins: separator, bitmap, owner-drawn, then text. Only the last copies
  // characters; bitmap and owner-drawn items store the pointer value itself.
  if (flags & MF_SEPARATOR) {
    item.type |= MFT_SEPARATOR;
  } else if (flags & MF_BITMAP) {
    item.type |= MFT_BITMAP;
    item.data = (ULONG_PTR)text;
  } else if (flags & MF_OWNERDRAW) {
    item.type |= MFT_OWNERDRAW;
    item.data = (ULONG_PTR)text;
  } else if (text) {
    item.text = text;
  }
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(idOrMenu);
    if (!MenuLocked(sub)) return false;
    // Attaching a sub-menu that already leads to the owner would close a loop, and the recursive
    // searches would then never end.
    if (ReachesLocked(sub, owner)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    item.sub = sub;
    item.id = (UINT)idOrMenu;
  } else if (!(flags & MF_SEPARATOR)) {
    item.id = (UINT)idOrMenu;
  }
  *out = std::move(item);
  return true;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU hMenu) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!MenuLocked(hMenu)) return FALSE;
  DestroyLocked(hMenu);
  return TRUE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  std::lock_guard<std::mutex> g(g_lock);
  Menu* m = MenuLocked(hMenu);
  if (!m) return FALSE;
  Item item;
  if (!MakeItemLocked(hMenu, uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
  m->items.push_back(std::move(item));
  return TRUE;
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                 LPCWSTR lpNewItem) {
  std::lock_guard<std::mutex> g(g_lock);
  Menu* m = MenuLocked(hMenu);
  if (!m) return FALSE;
  // Starts at the end, so an out-of-range position appends: with three items, 0xFFFFFFFF leaves
  // the index at 3.
  Where w{m, m->items.size()};
  HMENU owner = hMenu;
  if (uFlags & MF_BYPOSITION) {
    if (uPosition < m->items.size()) w.index = uPosition;
  } else {
    if (!FindByCommandLocked(hMenu, uPosition, &w)) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    // The command may sit in a sub-menu, which then receives the new item, so the loop check must
    // run against that menu. Its address is its handle.
    owner = reinterpret_cast<HMENU>(w.menu);
  }
  Item item;
  if (!MakeItemLocked(owner, uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
  w.menu->items.insert(w.menu->items.begin() + (long)w.index, std::move(item));
  return TRUE;
}

BOOL ModifyMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                 LPCWSTR lpNewItem) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uPosition, uFlags, &w)) return FALSE;
  Item item;
  // The replacement is built first, so a failure leaves the old item intact. It starts from a
  // fresh Item, so check and radio marks not given in the flags are lost.
  if (!MakeItemLocked(reinterpret_cast<HMENU>(w.menu), uFlags, uIDNewItem, lpNewItem, &item)) {
    return FALSE;
  }
  HMENU old = w.menu->items[w.index].sub;
  w.menu->items[w.index] = std::move(item);
  if (old && old != w.menu->items[w.index].sub) DestroyLocked(old);
  return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uPosition, uFlags, &w)) return FALSE;
  // Only the reference goes. A sub-menu stays in the table, and the caller must attach it again or
  // destroy it.
  w.menu->items.erase(w.menu->items.begin() + (long)w.index);
  return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uPosition, uFlags, &w)) return FALSE;
  // Read before the erase, after which this index names the following item or none.
  HMENU sub = w.menu->items[w.index].sub;
  w.menu->items.erase(w.menu->items.begin() + (long)w.index);
  if (sub) DestroyLocked(sub);
  return TRUE;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uIDCheckItem, uCheck, &w)) return kNotFound;
  Item& item = w.menu->items[w.index];
  DWORD previous = item.state & MF_CHECKED;
  // uCheck carries both the lookup mode and the new mark. With state 0x9 and MF_UNCHECKED, the
  // call returns 0x8 and leaves 0x1, still greyed.
  item.state = (item.state & ~(UINT)MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uIDEnableItem, uEnable, &w)) return (BOOL)kNotFound;
  Item& item = w.menu->items[w.index];
  // Zero means the item was enabled before, not that the call failed; failure gives all bits set.
  UINT previous = item.state & (MF_GRAYED | MF_DISABLED);
  item.state = (item.state & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return (BOOL)previous;
}

BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::mutex> g(g_lock);
  Where a, b;
  if (!FindLocked(hmenu, first, flags, &a) || !FindLocked(hmenu, last, flags, &b)) return FALSE;
  // By command, the two ends may be found in different menus, where a range has no meaning. The
  // range runs over positions, not id values.
  if (a.menu != b.menu || a.index > b.index) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Menu* m = a.menu;
  // The item count serves as "no match". Marks change only after a target is found, so a failed
  // call leaves them as they were.
  size_t target = m->items.size();
  for (size_t i = a.index; i <= b.index; ++i) {
    bool match = (flags & MF_BYPOSITION) ? i == check : m->items[i].id == check;
    if (match && !(m->items[i].type & MFT_SEPARATOR)) target = i;
  }
  if (target == m->items.size()) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  for (size_t i = a.index; i <= b.index; ++i) {
    Item& item = m->items[i];
    if (item.type & MFT_SEPARATOR) continue;
    if (i == target) {
      item.type |= MFT_RADIOCHECK;
      item.state |= MF_CHECKED;
    } else {
      // Only the check is cleared; the radio type stays, so an item chosen earlier still reports
      // MFT_RADIOCHECK.
      item.state &= ~(UINT)MF_CHECKED;
    }
  }
  return TRUE;
}

int nvmenu::ItemCount(HMENU hMenu) {
  std::lock_guard<std::mutex> g(g_lock);
  Menu* m = MenuLocked(hMenu);
  return m ? (int)m->items.size() : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> g(g_lock);
  Menu* m = MenuLocked(hMenu);
  if (!m) return kNotFound;
  if (nPos < 0 || (size_t)nPos >= m->items.size()) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return kNotFound;
  }
  const Item& item = m->items[(size_t)nPos];
  return item.sub ? kNotFound : item.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> g(g_lock);
  Menu* m = MenuLocked(hMenu);
  if (!m || nPos < 0 || (size_t)nPos >= m->items.size()) return nullptr;
  return m->items[(size_t)nPos].sub;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uIDItem, flags, &w)) {
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  const std::u16string& text = w.menu->items[w.index].text;
  if (!lpString || cchMax <= 0) return (int)text.size();
  // cchMax is at least 1 here, so the subtraction cannot wrap. "Open" with cchMax 3 gives "Op" and
  // returns 2.
  size_t n = text.size() < (size_t)cchMax - 1 ? text.size() : (size_t)cchMax - 1;
  text.copy(lpString, n);
  lpString[n] = 0;
  return (int)n;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, uId, uFlags, &w)) return kNotFound;
  const Item& item = w.menu->items[w.index];
  UINT state = (item.type & kTypeBits) | item.state;
  if (item.sub) {
    auto it = Menus().find(item.sub);
    UINT count = it == Menus().end() ? 0 : (UINT)it->second->items.size();
    // The count takes bits 8 to 15, so type and state bits above the low byte are dropped. A
    // checked item opening three items gives 0x318; a count of 256 reads as 0.
    state = ((count & 0xFF) << 8) | MF_POPUP | (state & 0xFF);
  }
  return state;
}

BOOL GetMenuItemInfoW(HMENU hMenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
  if (!lpmii || lpmii->cbSize != sizeof(MENUITEMINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_lock);
  Where w;
  if (!FindLocked(hMenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, &w)) return FALSE;
  const Item& it = w.menu->items[w.index];
  UINT mask = lpmii->fMask;
  if (mask & MIIM_STATE) lpmii->fState = it.state;
  if (mask & MIIM_ID) lpmii->wID = it.id;
  if (mask & MIIM_SUBMENU) lpmii->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    lpmii->hbmpChecked = nullptr;
    lpmii->hbmpUnchecked = nullptr;
  }
  // A bitmap item's value is returned through dwTypeData only.
  if (mask & MIIM_DATA) lpmii->dwItemData = (it.type & MFT_OWNERDRAW) ? it.data : 0;
  if (mask & MIIM_TYPE) {
    lpmii->fType = it.type & kTypeBits;
    if (it.type & (MFT_BITMAP | MFT_OWNERDRAW)) {
      lpmii->dwTypeData = (LPWSTR)it.data;
    } else if (it.type & MFT_SEPARATOR) {
      lpmii->cch = 0;
    } else {
      if (lpmii->dwTypeData && lpmii->cch > 0) {
        size_t n = it.text.size() < (size_t)lpmii->cch - 1 ? it.text.size() : (size_t)lpmii->cch - 1;
        it.text.copy(lpmii->dwTypeData, n);
        lpmii->dwTypeData[n] = 0;
        lpmii->cch = (UINT)n;
      } else {
        // The length excludes the terminator, so a caller sizing a buffer must pass this value
        // plus one as cch next time.
        lpmii->cch = (UINT)it.text.size();
      }
    }
  }
  return TRUE;
}
