// The settings program's globals: time-of-day comparison, the cellular list, its window classes.
#include <gtest/gtest.h>

#include "core/update/ConnectionState.h"
#include "settings/globals/CellularConnections.h"
#include "settings/globals/DialogClass.h"
#include "settings/globals/TimeOfDay.h"
#include "platform/dialog/dialog.h"
#include "platform/window/window.h"

namespace {

// The year and month are fixed and wDayOfWeek stays zero, so two results differ only in the fields
// passed in.
SYSTEMTIME At(int day, int hour, int minute, int second, int ms = 0) {
  SYSTEMTIME t = {};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  t.wMilliseconds = (WORD)ms;
  return t;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(SettingsGlobals, SameTimeOfDay) {
  // Nineteen days and 500 ms apart, yet equal: only hour, minute and second count. The cases below
  // change one of those at a time.
  EXPECT_TRUE(IsSameTimeOfDay(At(1, 7, 0, 0), At(20, 7, 0, 0, 500)));
  EXPECT_FALSE(IsSameTimeOfDay(At(1, 7, 0, 0), At(1, 7, 0, 1)));
  EXPECT_FALSE(IsSameTimeOfDay(At(1, 7, 0, 0), At(1, 7, 1, 0)));
  EXPECT_FALSE(IsSameTimeOfDay(At(1, 7, 0, 0), At(1, 8, 0, 0)));
}

TEST(SettingsGlobals, NoCellularConnectionsAreOffered) {
  CConnectionState state;
  // Filled beforehand, so that the check of names[0] shows the call itself empties the list.
  WCHAR names[64] = u"stale";
  EXPECT_EQ(GetListOfAvailableCellularConnections(state, names, 64), 0);
  EXPECT_EQ(names[0], 0);
  state.m_ConnectionManagerEnabled = 0;
  // With the connection manager off, a null buffer of length zero must also give a count of 0.
  EXPECT_EQ(GetListOfAvailableCellularConnections(state, nullptr, 0), 0);
}

TEST(SettingsGlobals, DialogClassesReserveTheDialogBytes) {
  const ATOM atom = RegisterDialogClass(nullptr, Procedure, nullptr, u"SkytuneTestPage", WHITE_BRUSH);
  ASSERT_NE(atom, 0);
  WNDCLASSW info = {};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"SkytuneTestPage", &info));
  // The default dialog procedure keeps its own state in these extra window bytes, so a class for
  // dialogs must reserve them.
  EXPECT_EQ(info.cbWndExtra, DLGWINDOWEXTRA);
  EXPECT_EQ(info.style, (UINT)(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.hCursor, nullptr);
}
