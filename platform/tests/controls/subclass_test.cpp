// What the settings program does to the standard controls: finds each one's kind by its class
// name, takes over its window procedure and hands the rest on with CallWindowProc, and asks for
// the classes' registration.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;

WNDPROC g_own = nullptr;
int g_keysSeen = 0;

// Takes the down arrow for itself and turns a typed 5 into a 6; the rest goes on.
LRESULT Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_DOWN) {
    ++g_keysSeen;
    return 0;
  }
  if (msg == WM_CHAR && wParam == '5') wParam = '6';
  return CallWindowProcW(g_own, hwnd, msg, wParam, lParam);
}

TEST(Subclassing, TheOwnProcedureStillServesTheControl) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"", WS_BORDER, 10, 10, 100, 24, 3);
  host.Ui().Run([&] {
    g_own = reinterpret_cast<WNDPROC>(SetWindowLongW(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    SetFocus(edit);
  });
  ASSERT_NE(g_own, nullptr);
  host.Key('5', true);
  host.Key('5', false);
  host.Key(VK_DOWN, true);
  char16_t text[8] = {};
  host.Ui().Run([&] { GetWindowTextW(edit, text, 8); });
  EXPECT_EQ(std::u16string(text), u"6");
  EXPECT_EQ(g_keysSeen, 1);
}

TEST(Subclassing, ClassNamesAndRegistrationsOfTheControls) {
  ControlHost host;
  struct Case {
    const char16_t* asked;
    const char16_t* name;
  } cases[] = {
      {u"edit", u"EDIT"},
      {u"SysTabControl32", u"SysTabControl32"},
      {u"msctls_updown32", u"msctls_updown32"},
  };
  for (const Case& c : cases) {
    HWND w = host.Make(c.asked, u"", 0, 0, 0, 50, 20, 1);
    ASSERT_NE(w, nullptr);
    char16_t name[32] = {};
    EXPECT_GT(GetClassNameW(w, name, 32), 0);
    EXPECT_EQ(std::u16string(name), std::u16string(c.name));
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(nullptr, c.asked, &info));
    EXPECT_NE(info.lpfnWndProc, nullptr);
    EXPECT_NE(info.style & CS_GLOBALCLASS, 0u);
    host.Ui().Run([&] { DestroyWindow(w); });
  }
}

}  // namespace
