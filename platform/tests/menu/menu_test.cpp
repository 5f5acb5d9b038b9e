/*
 * Exercises the menu calls of platform/menu/menu.h through their public functions, checking return
 * values, GetLastError codes and the resulting menu contents. The tests build small menus of their
 * own and destroy them at the end, so no menu is shared between tests. Where the whole structure
 * matters, Dump flattens a menu tree into one string, fetching the labels through Text, and a
 * single comparison covers order, ids, marks and nesting. Elsewhere nvmenu::ItemCount doubles as a
 * liveness probe: it gives 0 or more for a live menu and -1 for a destroyed or invalid handle.
 * Several steps depend on the positions left by the step before, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/menu/menu.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// Builds the string from the returned length rather than from the terminator, so a result of 0
// gives an empty string. The buffer holds 63 characters plus the terminator; longer labels would
// come back cut.
std::u16string Text(HMENU m, UINT item, UINT flags) {
  WCHAR buf[64];
  int n = GetMenuStringW(m, item, buf, 64, flags);
  return std::u16string(buf, (size_t)n);
}

// The menu as one line: each item's text (or "-" for a separator), its id, its marks, and a
// sub-menu in brackets.
std::string Dump(HMENU m) {
  std::string out;
  // An invalid handle counts as -1, so the loop does not run and the dump is empty.
  int count = nvmenu::ItemCount(m);
  for (int i = 0; i < count; ++i) {
    if (i) out += " ";
    UINT state = GetMenuState(m, (UINT)i, MF_BYPOSITION);
    // Separators are handled first and skip the rest, so they show neither text, marks nor id.
    if (state & MF_SEPARATOR) {
      out += "-";
      continue;
    }
    out += nvtext::ToUtf8(Text(m, (UINT)i, MF_BYPOSITION));
    if (state & MF_CHECKED) out += "*";
    if (state & MF_GRAYED) out += "~";
    if (state & MF_POPUP) {
      // Recursion goes as deep as the menus nest and ends only because a menu cannot contain
      // itself, which RefusesLoopsAndBadHandles checks.
      out += "[" + Dump(GetSubMenu(m, i)) + "]";
    } else {
      out += ":" + std::to_string(GetMenuItemID(m, i));
    }
  }
  return out;
}

}  // namespace

TEST(Menu, BuildAndReadBack) {
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(nvmenu::ItemCount(popup), 0);
  EXPECT_TRUE(AppendMenuW(popup, MF_STRING, 100, u"Refresh"));
  EXPECT_TRUE(AppendMenuW(popup, MF_STRING | MF_CHECKED, 101, u"Auto"));
  EXPECT_TRUE(AppendMenuW(popup, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenuW(popup, MF_STRING | MF_GRAYED, 102, u"Exit"));
  EXPECT_TRUE(AppendMenuW(bar, MF_POPUP, (UINT_PTR)popup, u"Menu"));
  EXPECT_TRUE(AppendMenuW(bar, MF_STRING, 200, u"Skip"));
  // A popup item shows brackets in place of an id, and the separator is a bare dash, which is why
  // "Menu" and "-" carry no number here.
  EXPECT_EQ(Dump(bar), "Menu[Refresh:100 Auto*:101 - Exit~:102] Skip:200");

  EXPECT_EQ(GetSubMenu(bar, 0), popup);
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu) << "an item that opens a sub-menu";
  // The separator was appended with id 0 and reports it, whereas position 9, past the four items,
  // gives the all-ones failure value.
  EXPECT_EQ(GetMenuItemID(popup, 2), 0u) << "a separator";
  EXPECT_EQ(GetMenuItemID(popup, 9), 0xFFFFFFFFu);
  // Sub-menus are searched by command; the high byte of a popup's state is its item count.
  EXPECT_EQ(Text(bar, 102, MF_BYCOMMAND), u"Exit");
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), (UINT)MF_CHECKED);
  // The popup holds four items, the separator included, so 4 << 8 is combined with MF_POPUP.
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (UINT)(MF_POPUP | (4 << 8)));
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

  // Reading texts: a null buffer asks for the length; a short buffer is cut and terminated.
  EXPECT_EQ(GetMenuStringW(popup, 100, nullptr, 0, MF_BYCOMMAND), 7);
  // Room for three characters and the terminator: "Refresh" becomes "Ref" and the call returns 3,
  // not the full 7.
  WCHAR small[4];
  EXPECT_EQ(GetMenuStringW(popup, 100, small, 4, MF_BYCOMMAND), 3);
  EXPECT_EQ(std::u16string(small), u"Ref");
  EXPECT_EQ(GetMenuStringW(popup, 999, small, 4, MF_BYCOMMAND), 0);
  // The buffer still held "Ref" from the call before, so a zero here proves that a failed lookup
  // clears it.
  EXPECT_EQ(small[0], 0);

  MENUITEMINFOW mii = {};
  WCHAR buf[32];
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  mii.dwTypeData = buf;
  // cch works both ways: it goes in as the buffer's capacity, 32, and comes back as the text
  // length, 4 for "Auto".
  mii.cch = 32;
  ASSERT_TRUE(GetMenuItemInfoW(popup, 1, TRUE, &mii));
  EXPECT_EQ(mii.wID, 101u);
  EXPECT_EQ(mii.fState, (UINT)MFS_CHECKED);
  EXPECT_EQ(mii.fType, (UINT)MFT_STRING);
  EXPECT_EQ(mii.hSubMenu, nullptr);
  EXPECT_EQ(std::u16string(buf), u"Auto");
  EXPECT_EQ(mii.cch, 4u);
  mii.dwTypeData = nullptr;
  mii.cch = 0;
  ASSERT_TRUE(GetMenuItemInfoW(bar, 0, TRUE, &mii));
  EXPECT_EQ(mii.hSubMenu, popup);
  EXPECT_EQ(mii.cch, 4u) << "length only";
  // A structure size that doesn't match is refused.
  mii.cbSize = 3;
  EXPECT_FALSE(GetMenuItemInfoW(bar, 0, TRUE, &mii));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  // The popup is attached to the bar and goes with it, so it needs no destroy call of its own.
  EXPECT_TRUE(DestroyMenu(bar));
}

TEST(Menu, InsertModifyRemoveDelete) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1, u"A");
  AppendMenuW(m, MF_STRING, 3, u"C");
  EXPECT_TRUE(InsertMenuW(m, 1, MF_BYPOSITION | MF_STRING, 2, u"B"));
  // Position 0xFFFFFFFF means the end. "E" goes in before "D" so that the next call can use id 5
  // as its anchor and place "D" in front of it.
  EXPECT_TRUE(InsertMenuW(m, 0xFFFFFFFFu, MF_BYPOSITION | MF_STRING, 5, u"E"));
  EXPECT_TRUE(InsertMenuW(m, 5, MF_BYCOMMAND | MF_STRING, 4, u"D"));
  EXPECT_TRUE(InsertMenuW(m, 99, MF_BYPOSITION | MF_STRING, 6, u"F")) << "past the end appends";
  EXPECT_EQ(Dump(m), "A:1 B:2 C:3 D:4 E:5 F:6");
  // Unlike a position past the end, an unknown command id does not append: the insert fails and
  // the menu stays as it was.
  EXPECT_FALSE(InsertMenuW(m, 77, MF_BYCOMMAND | MF_STRING, 7, u"X"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);

  // Modifying also replaces the id: the item found as 2 answers to 22 from here on.
  EXPECT_TRUE(ModifyMenuW(m, 2, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 22, u"Bee"));
  EXPECT_TRUE(ModifyMenuW(m, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(Dump(m), "- Bee*:22 C:3 D:4 E:5 F:6");

  EXPECT_TRUE(RemoveMenu(m, 3, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
  EXPECT_FALSE(DeleteMenu(m, 3, MF_BYCOMMAND));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MENU_ITEM_NOT_FOUND);
  EXPECT_EQ(Dump(m), "Bee*:22 D:4 E:5 F:6");

  // An item inserted by command lands beside its neighbour inside the sub-menu.
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 50, u"x");
  AppendMenuW(m, MF_POPUP, (UINT_PTR)sub, u"Sub");
  // Id 50 exists only inside the sub-menu, so the new item goes there, before "x", and not into
  // the top menu.
  EXPECT_TRUE(InsertMenuW(m, 50, MF_BYCOMMAND | MF_STRING, 49, u"w"));
  EXPECT_EQ(Dump(m), "Bee*:22 D:4 E:5 F:6 Sub[w:49 x:50]");
  DestroyMenu(m);
}

TEST(Menu, ChecksAndEnabling) {
  HMENU m = CreatePopupMenu();
  // Ids 10 to 14 sit at positions 0 to 4, so position 0 below is id 10 and position 1 is id 11.
  for (UINT id = 10; id <= 14; ++id) AppendMenuW(m, MF_STRING, id, u"item");
  // CheckMenuItem returns the state before the call, so each expected value is what the previous
  // line left behind.
  EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 0, MF_BYPOSITION | MF_UNCHECKED), (DWORD)MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 99, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);

  EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m, 1, MF_BYPOSITION | MF_DISABLED), MF_ENABLED);
  // Disabled and grayed are kept apart: the state reads back as MF_DISABLED alone.
  EXPECT_EQ(GetMenuState(m, 11, MF_BYCOMMAND), (UINT)MF_DISABLED);
  EXPECT_EQ(EnableMenuItem(m, 99, MF_BYCOMMAND | MF_GRAYED), -1);

  // Radio marks: exactly one checked in the range, items outside it untouched.
  CheckMenuItem(m, 14, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(CheckMenuRadioItem(m, 10, 13, 12, MF_BYCOMMAND));
  // The second call moves the mark from 12 to 11. Id 14 was checked beforehand and lies outside 10
  // to 13, so it must stay checked.
  EXPECT_TRUE(CheckMenuRadioItem(m, 10, 13, 11, MF_BYCOMMAND));
  std::vector<bool> checked;
  for (UINT id = 10; id <= 14; ++id) checked.push_back(GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, true}));
  MENUITEMINFOW mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_TYPE;
  GetMenuItemInfoW(m, 11, FALSE, &mii);
  EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
  // By position the range 0 to 2 covers ids 10 to 12, so the mark moves from 11 to 10.
  EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 0, MF_BYPOSITION));
  EXPECT_TRUE(GetMenuState(m, 10, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(m, 11, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(CheckMenuRadioItem(m, 10, 12, 14, MF_BYCOMMAND)) << "the item is outside the range";
  EXPECT_FALSE(CheckMenuRadioItem(m, 10, 99, 10, MF_BYCOMMAND));
  DestroyMenu(m);
}

TEST(Menu, DestroyTakesSubMenusAlong) {
  HMENU top = CreatePopupMenu();
  HMENU mid = CreatePopupMenu();
  HMENU leaf = CreatePopupMenu();
  HMENU kept = CreatePopupMenu();
  HMENU replaced = CreatePopupMenu();
  AppendMenuW(leaf, MF_STRING, 1, u"leaf");
  AppendMenuW(mid, MF_POPUP, (UINT_PTR)leaf, u"Leaf");
  AppendMenuW(top, MF_POPUP, (UINT_PTR)mid, u"Mid");
  AppendMenuW(top, MF_POPUP, (UINT_PTR)kept, u"Kept");
  AppendMenuW(top, MF_POPUP, (UINT_PTR)replaced, u"Replaced");

  // RemoveMenu lets go of a sub-menu without destroying it; ModifyMenu destroys the one it
  // replaces.
  EXPECT_TRUE(RemoveMenu(top, 1, MF_BYPOSITION));
  EXPECT_EQ(nvmenu::ItemCount(kept), 0);
  EXPECT_TRUE(ModifyMenuW(top, 1, MF_BYPOSITION | MF_STRING, 7, u"Plain"));
  EXPECT_EQ(nvmenu::ItemCount(replaced), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);

  EXPECT_TRUE(DestroyMenu(top));
  // The handles are nested top, mid, leaf, so this shows that destruction reaches every level and
  // that stale handles are refused afterwards.
  for (HMENU gone : {top, mid, leaf}) {
    EXPECT_EQ(nvmenu::ItemCount(gone), -1);
    EXPECT_FALSE(AppendMenuW(gone, MF_STRING, 1, u"x"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
  }
  EXPECT_FALSE(DestroyMenu(top));
  EXPECT_EQ(nvmenu::ItemCount(kept), 0) << "a removed sub-menu lives on";
  // Once removed, the sub-menu has no parent to destroy it, so the caller must.
  EXPECT_TRUE(DestroyMenu(kept));

  // DeleteMenu destroys the sub-menu of the item it deletes.
  HMENU m = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(m, MF_POPUP, (UINT_PTR)sub, u"Sub");
  EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
  EXPECT_EQ(nvmenu::ItemCount(sub), -1);
  DestroyMenu(m);
}

TEST(Menu, RefusesLoopsAndBadHandles) {
  HMENU a = CreatePopupMenu();
  HMENU b = CreatePopupMenu();
  AppendMenuW(a, MF_POPUP, (UINT_PTR)b, u"B");
  EXPECT_FALSE(AppendMenuW(a, MF_POPUP, (UINT_PTR)a, u"self"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // b already hangs under a, so accepting this would make the cycle a, b, a.
  EXPECT_FALSE(AppendMenuW(b, MF_POPUP, (UINT_PTR)a, u"loop"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // A real, readable address that is no menu: the handle must be rejected by more than a null
  // check.
  static int notAMenu;
  EXPECT_FALSE(AppendMenuW(a, MF_POPUP, (UINT_PTR)&notAMenu, u"bad"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(nvmenu::ItemCount(reinterpret_cast<HMENU>(&notAMenu)), -1);
  EXPECT_EQ(nvmenu::ItemCount(nullptr), -1);
  // Only "B" is present, so the three refused appends left no item behind.
  EXPECT_EQ(nvmenu::ItemCount(a), 1);
  EXPECT_TRUE(DestroyMenu(a));
  EXPECT_EQ(nvmenu::ItemCount(b), -1);
}

// The suite builds menus on one thread while another reads them (the language lock guards only
// the texts); every call is safe from any thread.
TEST(Menu, UsableFromSeveralThreads) {
  HMENU m = CreatePopupMenu();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread uses
    // ids t * 1000 to t * 1000 + 199, so no two threads share an id.
    threads.emplace_back([m, t] {
      for (int i = 0; i < 200; ++i) {
        AppendMenuW(m, MF_STRING, (UINT_PTR)(t * 1000 + i), u"x");
        nvmenu::ItemCount(m);
        // Looked up by command, since appends from other threads make the item's position
        // unpredictable.
        CheckMenuItem(m, (UINT)(t * 1000 + i), MF_BYCOMMAND | MF_CHECKED);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with 200 appends each: a lower count would mean that concurrent appends lost
  // items.
  EXPECT_EQ(nvmenu::ItemCount(m), 800);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(GetMenuState(m, (UINT)(t * 1000 + 199), MF_BYCOMMAND), (UINT)MF_CHECKED);
  }
  DestroyMenu(m);
}
