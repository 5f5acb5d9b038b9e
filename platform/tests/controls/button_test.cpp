// Buttons driven by taps and keys: which input clicks, what the automatic forms do to their
// check and to their group, what the parent hears, and how the states look on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/tests/controls/control_test_support.h"
#include "platform/tests/dialog/dialog_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

enum class Gesture { Tap, DoubleTap, SlideOff, SlideOffAndBack, DownOutsideUpInside };

// Points are fractions of the button's size, so 0.5, 3.0 lies below it: on a button 30 high that
// is 90 from its top edge, 60 past the bottom. Moves are sent with the stylus still down, which is
// what sets the slides apart from taps.
void Perform(ControlHost& host, HWND b, Gesture g) {
  const POINT in = host.At(b, 0.5, 0.5);
  const POINT out = host.At(b, 0.5, 3.0);
  switch (g) {
    case Gesture::Tap:
      host.Tap(b);
      break;
    case Gesture::DoubleTap:
      host.Tap(b);
      host.Tap(b);
      break;
    case Gesture::SlideOff:
      host.Stylus(StylusAction::Down, in);
      host.Stylus(StylusAction::Move, out);
      host.Stylus(StylusAction::Up, out);
      break;
    case Gesture::SlideOffAndBack:
      host.Stylus(StylusAction::Down, in);
      host.Stylus(StylusAction::Move, out);
      host.Stylus(StylusAction::Move, in);
      host.Stylus(StylusAction::Up, in);
      break;
    // The press begins outside, so sliding onto the button must not arm it although the stylus is
    // lifted there.
    case Gesture::DownOutsideUpInside:
      host.Stylus(StylusAction::Down, out);
      host.Stylus(StylusAction::Move, in);
      host.Stylus(StylusAction::Up, in);
      break;
  }
}

struct TapCase {
  const char* name;
  DWORD style;
  Gesture gesture;
  size_t clicks;
  UINT checkAfter;
};

// A click needs the stylus down and up on the button; the automatic forms change their check.
TEST(Button, TapsClickOnlyWhenDownAndUpInside) {
  // The plain kinds click but leave the check to their parent. The automatic ones step it at each
  // click: two taps take a check box back to unchecked and a three-state box through checked to
  // indeterminate, while a radio button stays checked.
  const TapCase cases[] = {
      {"push tap", BS_PUSHBUTTON, Gesture::Tap, 1, BST_UNCHECKED},
      {"default push tap", BS_DEFPUSHBUTTON, Gesture::Tap, 1, BST_UNCHECKED},
      {"push slid off", BS_PUSHBUTTON, Gesture::SlideOff, 0, BST_UNCHECKED},
      {"push slid off and back", BS_PUSHBUTTON, Gesture::SlideOffAndBack, 1, BST_UNCHECKED},
      {"push down outside", BS_PUSHBUTTON, Gesture::DownOutsideUpInside, 0, BST_UNCHECKED},
      {"check box keeps its check", BS_CHECKBOX, Gesture::Tap, 1, BST_UNCHECKED},
      {"auto check box tap", BS_AUTOCHECKBOX, Gesture::Tap, 1, BST_CHECKED},
      {"auto check box two taps", BS_AUTOCHECKBOX, Gesture::DoubleTap, 2, BST_UNCHECKED},
      {"auto check box slid off", BS_AUTOCHECKBOX, Gesture::SlideOff, 0, BST_UNCHECKED},
      {"auto three-state two taps", BS_AUTO3STATE, Gesture::DoubleTap, 2, BST_INDETERMINATE},
      {"radio keeps its check", BS_RADIOBUTTON, Gesture::Tap, 1, BST_UNCHECKED},
      {"auto radio tap", BS_AUTORADIOBUTTON, Gesture::Tap, 1, BST_CHECKED},
      {"auto radio two taps stays checked", BS_AUTORADIOBUTTON, Gesture::DoubleTap, 2, BST_CHECKED},
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A host for each case, so the command log starts empty and its length is this case's number
    // of clicks.
    ControlHost host;
    HWND b = host.Make(u"BUTTON", u"Go", c.style | WS_TABSTOP, 20, 20, 100, 30, 41);
    ASSERT_NE(b, nullptr);
    Perform(host, b, c.gesture);
    auto commands = host.Commands();
    EXPECT_EQ(commands.size(), c.clicks);
    for (const auto& [id, code] : commands) {
      EXPECT_EQ(id, 41);
      EXPECT_EQ(code, BN_CLICKED);
    }
    // The pairs above hold only id and code; the raw messages show that lParam carries the
    // button's handle.
    for (const nvtest::LoggedMessage& m : host.Ui().Logged(WM_COMMAND)) EXPECT_EQ((HWND)m.lParam, b);
    EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), (LRESULT)c.checkAfter);
    EXPECT_EQ(host.Send(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "released after the gesture";
  }
}

// An automatic radio button unchecks the others of its group only.
TEST(Button, AutoRadioUnchecksItsGroupOnly) {
  // A group runs in creation order from one WS_GROUP control up to the next. The static without
  // that style does not end it, so a, b and c belong together and d starts another.
  ControlHost host;
  HWND a = host.Make(u"BUTTON", u"A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 100, 24, 1);
  HWND b = host.Make(u"BUTTON", u"B", BS_AUTORADIOBUTTON, 10, 40, 100, 24, 2);
  HWND label = host.Make(u"STATIC", u"between", SS_LEFT, 10, 70, 100, 24, 3);
  HWND c = host.Make(u"BUTTON", u"C", BS_AUTORADIOBUTTON, 10, 100, 100, 24, 4);
  HWND d = host.Make(u"BUTTON", u"D", BS_AUTORADIOBUTTON | WS_GROUP, 10, 130, 100, 24, 5);
  ASSERT_TRUE(a && b && label && c && d);
  host.Send(a, BM_SETCHECK, BST_CHECKED, 0);
  host.Send(d, BM_SETCHECK, BST_CHECKED, 0);
  // The tap on c has to clear a, which lies before it on the other side of the static; the later
  // tap on b has to clear c, which lies after it.
  host.Tap(c);
  EXPECT_EQ(host.Send(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(host.Send(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(host.Send(d, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  host.Tap(b);
  EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(host.Send(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// Keys click only the focused button: space on its release, return at once.
TEST(Button, SpaceAndReturnClickTheFocusedButton) {
  ControlHost host;
  HWND b = host.Make(u"BUTTON", u"Go", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 20, 100, 30, 7);
  ASSERT_NE(b, nullptr);
  host.Key(VK_SPACE, true);
  host.Key(VK_SPACE, false);
  EXPECT_TRUE(host.Commands().empty()) << "without the focus";
  // Focus belongs to the thread that owns the window, so it is set on the user-interface thread.
  host.Ui().Run([&] { SetFocus(b); });
  EXPECT_TRUE(host.Ui().Idle());
  EXPECT_NE(host.Send(b, BM_GETSTATE, 0, 0) & BST_FOCUS, 0);
  host.Key(VK_SPACE, true);
  EXPECT_TRUE(host.Commands().empty()) << "not before the release";
  EXPECT_NE(host.Send(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  host.Key(VK_SPACE, false);
  EXPECT_EQ(host.Commands().size(), 1u);
  EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The log is not emptied in between, so return adds the second command; it also toggles the
  // check off again.
  host.Key(VK_RETURN, true);
  host.Key(VK_RETURN, false);
  EXPECT_EQ(host.Commands().size(), 2u);
  EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// A disabled button takes no tap; a tap gives an enabled one the focus.
TEST(Button, DisabledButtonIgnoresTapsAndTapFocuses) {
  ControlHost host;
  HWND off = host.Make(u"BUTTON", u"Off", BS_AUTOCHECKBOX | WS_DISABLED, 20, 20, 100, 30, 8);
  HWND on = host.Make(u"BUTTON", u"On", BS_PUSHBUTTON, 20, 60, 100, 30, 9);
  ASSERT_TRUE(off && on);
  host.Tap(off);
  EXPECT_TRUE(host.Commands().empty());
  EXPECT_EQ(host.Send(off, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  host.Send(off, BM_CLICK, 0, 0);
  EXPECT_TRUE(host.Commands().empty()) << "BM_CLICK of a disabled button";
  host.Tap(on);
  HWND focus = nullptr;
  host.Ui().Run([&] { focus = GetFocus(); });
  EXPECT_EQ(focus, on);
}

// What BM_SETCHECK keeps: nothing for push buttons, the third state only for three-state kinds.
TEST(Button, SetCheckKeepsWhatTheKindKnows) {
  // A value that a two-state kind cannot hold becomes checked instead of being refused: a check
  // box set to indeterminate and an automatic one set to 7 both read back as checked.
  struct Case {
    DWORD style;
    UINT set;
    UINT got;
  } cases[] = {
      {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED},
      {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
      {BS_CHECKBOX, BST_INDETERMINATE, BST_CHECKED},
      {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_AUTORADIOBUTTON, BST_CHECKED, BST_CHECKED},
      {BS_AUTOCHECKBOX, 7, BST_CHECKED},
  };
  ControlHost host;
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    HWND b = host.Make(u"BUTTON", u"x", c.style, 0, 0, 50, 20, id++);
    ASSERT_NE(b, nullptr);
    host.Send(b, BM_SETCHECK, c.set, 0);
    EXPECT_EQ(host.Send(b, BM_GETCHECK, 0, 0), (LRESULT)c.got);
  }
  EXPECT_TRUE(host.Commands().empty()) << "BM_SETCHECK tells the parent nothing";
}

// FALSE leaves each message to the dialog manager; for WM_INITDIALOG it also means that the
// manager does not set the focus itself.
INT_PTR PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Dialog templates name the controls by their predefined ordinals; the dialog's calls reach them.
TEST(Button, DialogTemplatesMakeRealButtonsAndStatics) {
  ControlHost host;
  // Positions and sizes are dialog units, scaled by the font, not pixels. Items 10 to 12 name
  // their class by ordinal and item 13 by a lower-case string, so both ways of naming a class are
  // covered.
  dlgtest::TemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 120, 80, u"Units", 8, u"Tahoma");
  w.ItemOrdinal(SS_LEFT | WS_VISIBLE, 4, 4, 100, 10, 10, DLG_CLASS_STATIC, u"Temperature");
  w.ItemOrdinal(BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 4, 16, 100, 12, 11, DLG_CLASS_BUTTON, u"Celsius");
  w.ItemOrdinal(BS_AUTORADIOBUTTON | WS_VISIBLE, 4, 30, 100, 12, 12, DLG_CLASS_BUTTON, u"Fahrenheit");
  w.Item(BS_AUTOCHECKBOX | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 4, 44, 100, 12, 13, u"button", u"Wind chill");
  HWND dialog = nullptr;
  const DLGTEMPLATE* t = w.Get();
  // The dialog must be made on the user-interface thread, since its windows get their messages on
  // the thread that created them.
  host.Ui().Run([&] { dialog = CreateDialogIndirectParamW(nullptr, t, host.Ui().Main(), &PlainDialogProc, 0); });
  ASSERT_TRUE(host.Ui().Idle());
  ASSERT_NE(dialog, nullptr);
  char16_t name[32] = {};
  host.Ui().Run([&] {
    GetClassNameW(GetDlgItem(dialog, 11), name, 32);
    // Checks 12 and clears the rest of the range 11 to 12, so the tap on 11 further down has a
    // check to move.
    CheckRadioButton(dialog, 11, 12, 12);
  });
  EXPECT_EQ(std::u16string(name), u"BUTTON");
  EXPECT_NE(host.Send(GetDlgItem(dialog, 10), WM_GETFONT, 0, 0), 0) << "the dialog font reached the static";
  // 9 is no button state, so a value left unwritten would fail the checks.
  UINT celsius = 9, fahrenheit = 9;
  host.Ui().Run([&] {
    celsius = IsDlgButtonChecked(dialog, 11);
    fahrenheit = IsDlgButtonChecked(dialog, 12);
  });
  EXPECT_EQ(celsius, BST_UNCHECKED);
  EXPECT_EQ(fahrenheit, BST_CHECKED);
  // Item 12 loses its check to 11, while the WS_GROUP of item 13 keeps the check box out of the
  // radio group.
  host.Tap(GetDlgItem(dialog, 11));
  host.Tap(GetDlgItem(dialog, 13));
  host.Ui().Run([&] {
    celsius = IsDlgButtonChecked(dialog, 11);
    fahrenheit = IsDlgButtonChecked(dialog, 12);
  });
  EXPECT_EQ(celsius, BST_CHECKED);
  EXPECT_EQ(fahrenheit, BST_UNCHECKED);
  EXPECT_EQ(host.Send(GetDlgItem(dialog, 13), BM_GETCHECK, 0, 0), BST_CHECKED);
  host.Ui().Run([&] { DestroyWindow(dialog); });
}

// The look at QVGA and VGA: a checked box carries more ink than an empty one, a pressed push
// button is inverted, and the boxes grow with the DPI.
void CheckStatesReadAtAGlance(bool vga) {
  // Has to come before the host and the DPI query, since the scale and the positions below follow
  // from the screen.
  if (vga) ctltest::UseVga();
  ControlHost host;
  HDC screen = GetDC(nullptr);
  const int scale = GetDeviceCaps(screen, LOGPIXELSX) / 96;
  ReleaseDC(nullptr, screen);
  const int h = 24 * scale, w = 100 * scale;
  // No text on the two boxes to be compared, so the ink counted in them is the box and its tick
  // alone.
  HWND empty = host.Make(u"BUTTON", u"", BS_AUTOCHECKBOX, 10 * scale, 10 * scale, w, h, 1);
  HWND ticked = host.Make(u"BUTTON", u"", BS_AUTOCHECKBOX, 10 * scale, 40 * scale, w, h, 2);
  HWND radio = host.Make(u"BUTTON", u"", BS_AUTORADIOBUTTON, 10 * scale, 70 * scale, w, h, 3);
  HWND push = host.Make(u"BUTTON", u"Press", BS_PUSHBUTTON, 10 * scale, 100 * scale, w, h, 4);
  HWND labelled = host.Make(u"BUTTON", u"Show wind", BS_AUTOCHECKBOX, 10 * scale, 130 * scale, w, h, 5);
  ASSERT_TRUE(empty && ticked && radio && push && labelled);
  host.Send(ticked, BM_SETCHECK, BST_CHECKED, 0);
  host.Send(labelled, BM_SETCHECK, BST_CHECKED, 0);
  host.Stylus(StylusAction::Down, host.At(push, 0.5, 0.5));  // held down for the picture
  host.Ui().SaveScreen(vga ? 2 : 1);
  // Read while the stylus is still down on the push button; after the release at the end the
  // pressed look would be gone.
  nvtest::ScreenPixels px;
  auto area = [&](HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    return r;
  };
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  const int emptyInk = px.Count(area(empty), ink);
  const int tickedInk = px.Count(area(ticked), ink);
  EXPECT_GT(emptyInk, 0) << "the box is drawn";
  EXPECT_GT(tickedInk, emptyInk + 10 * scale) << "the tick shows";
  const RECT pushRect = area(push);
  const int pushArea = (pushRect.right - pushRect.left) * (pushRect.bottom - pushRect.top);
  // Half the area leaves room for the label and the border: at 100 by 24 more than 1200 of 2400
  // pixels must be highlighted.
  EXPECT_GT(px.Count(pushRect, GetSysColor(COLOR_HIGHLIGHT)), pushArea / 2) << "pressed is inverted";
  // The box of an empty check box is about 13 pixels at 96 DPI, twice that at 192.
  RECT er = area(empty);
  // Starts inside out so that the first ink pixel sets both ends. Without ink the width comes out
  // negative and the check fails.
  int left = er.right, right = er.left;
  for (int y = er.top; y < er.bottom; ++y) {
    for (int x = er.left; x < er.right; ++x) {
      if (px.At(x, y) != ink) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // Accepts 11 to 15 pixels at 96 DPI and 22 to 30 at 192.
  EXPECT_NEAR(right - left + 1, 13 * scale, 2 * scale);
  host.Stylus(StylusAction::Up, host.At(push, 0.5, 0.5));
  EXPECT_EQ(host.Commands().size(), 1u);
}

TEST(ButtonLook, StatesReadAtAGlanceOnQvga) { CheckStatesReadAtAGlance(false); }
TEST(ButtonLook, StatesReadAtAGlanceOnVga) { CheckStatesReadAtAGlance(true); }

}  // namespace

// A text wider than its check box: a multi-line box breaks it between words into lines inside
// the box, so every word shows; without the style it stays one line. Counted as bands of rows
// that hold dark pixels, and the text's first letter must lie inside the button.
TEST(ButtonLook, AMultiLineCheckBoxBreaksATextWiderThanItself) {
  const struct {
    const char* name;
    DWORD style;
    int lines;
  } cases[] = {{"multi-line", BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_MULTILINE, 2},
               {"one line", BS_AUTOCHECKBOX | BS_LEFTTEXT, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlHost host;
    HWND box = host.Make(u"BUTTON", u"Update the position with every download", c.style, 10, 10, 120, 48, 1);
    ASSERT_TRUE(box);
    ASSERT_TRUE(host.Ui().Idle());
    nvtest::ScreenPixels px;
    RECT r{};
    GetWindowRect(box, &r);
    // Dark means an average channel value below 128, a sum under 384, so the softened edges of
    // letters count once they are dark enough.
    auto dark = [&](int x, int y) {
      const COLORREF p = px.At(x, y);
      return GetRValue(p) + GetGValue(p) + GetBValue(p) < 3 * 128;
    };
    int bands = 0, left = r.right;
    bool before = false;
    // The text's part of the box: left of the check box and its gap.
    for (int y = r.top; y < r.bottom; ++y) {
      bool any = false;
      // The box sits at the right because of BS_LEFTTEXT; its own dark rows would join or add
      // bands, so the last 17 columns are left out.
      for (int x = r.left; x < r.right - 17; ++x)
        if (dark(x, y)) any = true, left = std::min(left, x);
      // Counts a band at each dark row that follows a clear one: clear, dark, dark, clear, dark
      // gives 2.
      bands += any && !before;
      before = any;
    }
    EXPECT_GE(bands, c.lines);
    if (c.lines == 1) {
      EXPECT_EQ(bands, 1);
    } else {
      EXPECT_GT(left, r.left) << "the first letter is not cut by the button's edge";
    }
  }
}
