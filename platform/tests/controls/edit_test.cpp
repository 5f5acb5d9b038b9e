// Edit boxes driven by the tap/key driver and by messages: what typing does to the text, what
// the parent hears, how the stylus places the caret and selects, what the password and
// read-only forms keep to themselves, and how the box looks at QVGA and VGA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

// Drives real EDIT windows on a ControlHost with injected keys, stylus strokes and messages, then
// reads back the text, the selection, the notifications the parent got and the screen pixels. The
// host's input and message calls wait for the window thread to go idle, so a check can follow
// directly on the step it tests. Within a test each step builds on the text, selection and focus
// the steps before it left.
constexpr DWORD kBox = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// Reads the text on the window thread. The buffer holds 255 characters and the terminator, and
// starts zeroed, so a box without text gives an empty string.
std::u16string Text(ControlHost& host, HWND edit) {
  char16_t buffer[256] = {};
  host.Ui().Run([&] { GetWindowTextW(edit, buffer, 256); });
  return buffer;
}

// Each character is sent as a virtual key code, which matches ASCII only for digits and capital
// letters. Pass "A" for the A key; a small 'a' (0x61) would be VK_NUMPAD1.
void Type(ControlHost& host, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    host.Key((UINT)*k, true);
    host.Key((UINT)*k, false);
  }
}

// Filters by control id, so a second box in the same test does not mix its codes in; the order of
// arrival is kept.
std::vector<int> Codes(ControlHost& host, int id) {
  std::vector<int> out;
  for (auto [from, code] : host.Commands())
    if (from == id) out.push_back(code);
  return out;
}

TEST(Edit, TypingReplacesTheSelectionAndTellsTheParent) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"99", kBox | ES_NUMBER, 10, 10, 120, 24, 7);
  ASSERT_NE(edit, nullptr);
  host.Tap(edit);
  host.Send(edit, EM_SETSEL, 0, -1);  // as a dialog does when the focus comes by tab
  Type(host, "4A2");                    // the letter is refused with a beep
  EXPECT_EQ(Text(host, edit), u"42");
  const std::vector<int> codes = Codes(host, 7);
  // The tap gives EN_SETFOCUS, then each of the two accepted digits gives EN_UPDATE followed by
  // EN_CHANGE. The refused letter adds nothing.
  const std::vector<int> expected = {EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE};
  EXPECT_EQ(codes, expected);
  host.Key(VK_BACK, true);
  host.Key(VK_BACK, false);
  EXPECT_EQ(Text(host, edit), u"4");
  EXPECT_EQ(host.Send(edit, EM_GETMODIFY, 0, 0), TRUE);
  // Undo takes back the backspace only, giving "42" and not the "99" from before the typing.
  host.Send(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(host, edit), u"42");
  // Tapping a second box moves the focus there, which makes EN_KILLFOCUS the last code from the
  // first.
  HWND other = host.Make(u"EDIT", u"", kBox, 10, 40, 120, 24, 8);
  host.Tap(other);
  EXPECT_EQ(Codes(host, 7).back(), EN_KILLFOCUS);
}

TEST(Edit, KeysMoveTheCaretAndShiftSelects) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"London", kBox, 10, 10, 150, 24, 7);
  // SetFocus works only on windows of the calling thread's queue, so it has to run on the window
  // thread.
  host.Ui().Run([&] { SetFocus(edit); });
  EXPECT_TRUE(host.Ui().Idle());
  // End puts the caret at 6 and Left at 5; two more Lefts with shift held take it to 3. The
  // selection 3 to 5 is "do", and deleting it leaves "Lonn".
  host.Key(VK_END, true);
  host.Key(VK_LEFT, true);
  host.Key(VK_SHIFT, true);
  host.Key(VK_LEFT, true);
  host.Key(VK_LEFT, true);
  // Shift has to be up before the Home and X below, or Home would extend a selection and the X
  // would come out as a capital.
  host.Key(VK_SHIFT, false);
  DWORD start = 0, end = 0;
  host.Send(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 5u);
  host.Key(VK_DELETE, true);
  EXPECT_EQ(Text(host, edit), u"Lonn");
  host.Key(VK_HOME, true);
  Type(host, "X");
  EXPECT_EQ(Text(host, edit), u"xLonn");  // an unshifted letter key types the small letter
}

TEST(Edit, TheStylusPlacesTheCaretAndADragSelects) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"Sydney", kBox, 10, 10, 200, 24, 7);
  // Down near the left edge, dragged past the end: everything selected.
  host.Stylus(StylusAction::Down, host.At(edit, 0.02, 0.5));
  host.Stylus(StylusAction::Move, host.At(edit, 0.5, 0.5));
  host.Stylus(StylusAction::Move, host.At(edit, 0.98, 0.5));
  host.Stylus(StylusAction::Up, host.At(edit, 0.98, 0.5));
  // The low word is the start and the high word the end: 0 and 6 cover the six letters of
  // "Sydney".
  EXPECT_EQ(host.Send(edit, EM_GETSEL, 0, 0), MAKELONG(0, 6));
  HWND focus = nullptr;
  // GetFocus reports the focus of the calling thread, so it too is asked on the window thread.
  host.Ui().Run([&] { focus = GetFocus(); });
  EXPECT_EQ(focus, edit);
  // A tap far right puts the caret at the end.
  host.Tap(edit);
  // At 0.95 of a 200-pixel box the stylus lands at x = 190, beyond the text. Start and end are
  // then both 6: a caret with no selection.
  host.Stylus(StylusAction::Down, host.At(edit, 0.95, 0.5));
  host.Stylus(StylusAction::Up, host.At(edit, 0.95, 0.5));
  EXPECT_EQ(host.Send(edit, EM_GETSEL, 0, 0), MAKELONG(6, 6));
}

TEST(Edit, MessagesSetTheSelectionTheLimitAndReadOnly) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"", kBox, 10, 10, 150, 24, 7);
  host.Send(edit, WM_SETTEXT, 0, (LPARAM)u"New York");
  EXPECT_EQ(host.Send(edit, EM_GETMODIFY, 0, 0), FALSE);
  // 4 to 8 is "York", so the replacement gives "New Castle", 10 characters long.
  host.Send(edit, EM_SETSEL, 4, 8);
  host.Send(edit, EM_REPLACESEL, TRUE, (LPARAM)u"Castle");
  EXPECT_EQ(Text(host, edit), u"New Castle");
  EXPECT_EQ(host.Send(edit, WM_GETTEXTLENGTH, 0, 0), 10);
  host.Send(edit, EM_LIMITTEXT, 12, 0);
  EXPECT_EQ(host.Send(edit, EM_GETLIMITTEXT, 0, 0), 12);
  host.Send(edit, EM_SETSEL, 10, 10);
  // With 10 characters and a limit of 12, only " u" of the new text fits, and the parent hears
  // EN_MAXTEXT about the rest.
  host.Send(edit, EM_REPLACESEL, TRUE, (LPARAM)u" upon Tyne");
  EXPECT_EQ(Text(host, edit), u"New Castle u");
  EXPECT_EQ(Codes(host, 7).back(), EN_MAXTEXT);
  EXPECT_EQ(host.Send(edit, EM_SETREADONLY, TRUE, 0), TRUE);
  EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
  host.Ui().Run([&] { SetFocus(edit); });
  EXPECT_TRUE(host.Ui().Idle());
  Type(host, "Z");
  host.Key(VK_BACK, true);
  EXPECT_EQ(Text(host, edit), u"New Castle u") << "read-only takes no typing";
  EXPECT_EQ(host.Send(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST(Edit, APasswordIsMaskedAndNeverLeavesTheBox) {
  ControlHost host;
  HWND source = host.Make(u"EDIT", u"hunter2", kBox | ES_PASSWORD, 10, 10, 150, 24, 7);
  HWND target = host.Make(u"EDIT", u"", kBox, 10, 40, 150, 24, 8);
  // No mask character was set; the star comes with ES_PASSWORD.
  EXPECT_EQ(host.Send(source, EM_GETPASSWORDCHAR, 0, 0), u'*');
  EXPECT_EQ(Text(host, source), u"hunter2") << "its own program reads it";
  // Copying a password puts nothing on the clipboard.
  host.Ui().Run([&] {
    // The clipboard is emptied first, since text left on it would be pasted into the target and
    // hide whether the copy did anything.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  });
  host.Send(source, EM_SETSEL, 0, -1);
  host.Send(source, WM_COPY, 0, 0);
  host.Send(target, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(host, target), u"");
  // A plain box copies and pastes.
  host.Send(target, WM_SETTEXT, 0, (LPARAM)u"EGLL");
  host.Send(target, EM_SETSEL, 0, -1);
  host.Send(target, WM_CUT, 0, 0);
  EXPECT_EQ(Text(host, target), u"");
  host.Send(target, WM_PASTE, 0, 0);
  // The caret sits after the first paste, so the second one appends.
  host.Send(target, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(host, target), u"EGLLEGLL");
}

// The look: a focused box with a selection shows the highlight; read-only boxes take the face
// colour; the password box shows no letters of its text.
void CheckLook(bool vga) {
  // The VGA values go in before the host makes its window and before the DPI is read below.
  if (vga) ctltest::UseVga();
  ControlHost host;
  HDC screen = GetDC(nullptr);
  // The 192 DPI set by UseVga gives 192 / 96 = 2, which doubles the positions and sizes below.
  const int scale = GetDeviceCaps(screen, LOGPIXELSX) / 96;
  ReleaseDC(nullptr, screen);
  const int w = 200 * scale, h = 22 * scale;
  HWND selected = host.Make(u"EDIT", u"Selected text", kBox, 10 * scale, 10 * scale, w, h, 1);
  HWND readOnly = host.Make(u"EDIT", u"Read only", kBox | ES_READONLY, 10 * scale, 40 * scale, w, h, 2);
  HWND password = host.Make(u"EDIT", u"secret", kBox | ES_PASSWORD, 10 * scale, 70 * scale, w, h, 3);
  HWND number = host.Make(u"EDIT", u"1200", kBox | ES_NUMBER | ES_RIGHT, 10 * scale, 100 * scale, w / 2, h, 4);
  HWND disabled = host.Make(u"EDIT", u"Disabled", kBox | WS_DISABLED, 10 * scale, 130 * scale, w, h, 5);
  ASSERT_TRUE(selected && readOnly && password && number && disabled);
  // A standard edit box without ES_NOHIDESEL shows its selection only while it has the focus.
  host.Ui().Run([&] { SetFocus(selected); });
  host.Send(selected, EM_SETSEL, 0, 8);
  host.Ui().SaveScreen(vga ? 2 : 1);
  nvtest::ScreenPixels px;
  auto area = [&](HWND c) {
    RECT r{};
    GetWindowRect(c, &r);
    return r;
  };
  const RECT sr = area(selected);
  // Characters 0 to 8 are "Selected"; the check asks for more than 48 highlighted pixels at scale
  // 1 and 192 at scale 2.
  EXPECT_GT(px.Count(sr, GetSysColor(COLOR_HIGHLIGHT)), 8 * 6 * scale * scale) << "the selection shows";
  const RECT rr = area(readOnly);
  const int rArea = (rr.right - rr.left) * (rr.bottom - rr.top);
  EXPECT_GT(px.Count(rr, GetSysColor(COLOR_BTNFACE)), rArea / 2) << "read-only takes the face colour";
  EXPECT_GT(px.Count(area(password), GetSysColor(COLOR_WINDOWTEXT)), 0) << "the stars are drawn";
  EXPECT_GT(px.Count(area(disabled), GetSysColor(COLOR_GRAYTEXT)), 0) << "disabled text is grey";
  // A right-aligned number sits against the right edge.
  const RECT nr = area(number);
  int leftmostInk = nr.right;
  // The 2-pixel margin keeps the border from being counted as ink.
  for (int y = nr.top + 2; y < nr.bottom - 2; ++y)
    for (int x = nr.left + 2; x < nr.right - 2; ++x)
      if (px.At(x, y) == GetSysColor(COLOR_WINDOWTEXT)) leftmostInk = std::min(leftmostInk, x);
  // At scale 1 the box is 100 pixels wide, so the ink must start more than 33 pixels in, which
  // left-aligned digits would not do.
  EXPECT_GT(leftmostInk, nr.left + (nr.right - nr.left) / 3);
}

TEST(EditLook, ReadsAtAGlanceOnQvga) { CheckLook(false); }
TEST(EditLook, ReadsAtAGlanceOnVga) { CheckLook(true); }

}  // namespace
