// The colour dialog: answered by a person with taps and keys (swatches, the value boxes, OK and
// Cancel), answered by the device's script when nobody is at the screen, and its look on QVGA
// and VGA.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "platform/controls/controls.h"
#include "platform/dialog/color_dialog_layout.h"
#include "platform/dialog/dialog.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;

// Opens the colour dialog through a test host, answers it and checks the return value and colour
// that come back. Start fills a DialogRun and launches the modal call, which writes into that
// object, so it must outlive the call and be read once its future is ready. Tests find the window
// by its title and take tap points from the dialog's layout function. UserAtScreen is set before
// the host is built when taps are to answer.
struct DialogRun {
  CHOOSECOLORW cc{};
  COLORREF custom[16] = {};
  // Starts at -1, neither TRUE nor FALSE, so a call that never returned cannot pass for either
  // answer.
  BOOL result = -1;
  std::future<void> done;
};

void Start(ControlHost& host, DialogRun& run, COLORREF initial) {
  // Custom swatch 3 becomes RGB(48, 0, 207), and the typed-values test relies on its red and green
  // parts.
  for (int i = 0; i < 16; ++i) run.custom[i] = RGB(i * 16, 0, 255 - i * 16);
  run.cc.lStructSize = sizeof run.cc;
  run.cc.hwndOwner = host.Ui().Main();
  run.cc.rgbResult = initial;
  run.cc.lpCustColors = run.custom;
  run.cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
  run.done = host.Ui().Start([&run] { run.result = ChooseColorW(&run.cc); });
  EXPECT_TRUE(host.Ui().Idle());
}

HWND Dialog() { return FindWindowW(nullptr, u"Color"); }

// The screen point of a swatch, from the dialog's own layout.
POINT SwatchPoint(HWND dialog, bool custom, size_t index) {
  RECT client{};
  GetClientRect(dialog, &client);
  HDC dc = GetDC(dialog);
  const nvctl::ColorDialogLayout layout =
      nvctl::LayOutColorDialog(client, GetDeviceCaps(dc, LOGPIXELSX));
  ReleaseDC(dialog, dc);
  const RECT& r = custom ? layout.custom[index] : layout.basic[index];
  // The layout is in client coordinates and taps are given in screen coordinates, so the centre is
  // converted before it is returned.
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(dialog, &p);
  return p;
}

class ColorDialogByHand : public ::testing::Test {
 protected:
  void SetUp() override { nvtest::SetDeviceDword(u"UserAtScreen", 1); }
};

TEST_F(ColorDialogByHand, ASwatchTappedAndAcceptedIsTheResult) {
  ControlHost host;
  DialogRun run;
  Start(host, run, RGB(10, 20, 30));
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  char16_t red[8] = {};
  GetDlgItemTextW(dialog, 706, red, 8);
  EXPECT_EQ(std::u16string(red), u"10") << "the initial colour is shown";
  const POINT swatch = SwatchPoint(dialog, false, 29);
  host.Ui().Tap(swatch.x, swatch.y);
  EXPECT_TRUE(host.Ui().Idle());
  host.Tap(GetDlgItem(dialog, IDOK));
  run.done.wait();
  EXPECT_EQ(run.result, TRUE);
  EXPECT_EQ(run.cc.rgbResult, nvctl::BasicColor(29));
}

TEST_F(ColorDialogByHand, TypedValuesAndCustomColoursAndCancel) {
  ControlHost host;
  DialogRun run;
  Start(host, run, RGB(0, 0, 0));
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  const POINT custom = SwatchPoint(dialog, true, 3);
  host.Ui().Tap(custom.x, custom.y);
  EXPECT_TRUE(host.Ui().Idle());
  host.Tap(GetDlgItem(dialog, 708));  // the blue box
  // Selecting the old text makes the typed digit replace it: blue goes from 207 to 7 and the up
  // key then makes it 8, while red 48 and green 0 stay from the swatch.
  host.Send(GetDlgItem(dialog, 708), EM_SETSEL, 0, -1);
  for (char k : std::string("7")) {
    host.Key((UINT)k, true);
    host.Key((UINT)k, false);
  }
  host.Key(VK_UP, true);  // its up-down steps it
  host.Tap(GetDlgItem(dialog, IDOK));
  run.done.wait();
  EXPECT_EQ(run.result, TRUE);
  EXPECT_EQ(run.cc.rgbResult, RGB(48, 0, 8));

  DialogRun cancelled;
  Start(host, cancelled, RGB(1, 2, 3));
  dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  // A different colour is picked before Cancel, so the unchanged result shows that the pick was
  // dropped.
  const POINT swatch = SwatchPoint(dialog, false, 0);
  host.Ui().Tap(swatch.x, swatch.y);
  EXPECT_TRUE(host.Ui().Idle());
  host.Tap(GetDlgItem(dialog, IDCANCEL));
  cancelled.done.wait();
  EXPECT_EQ(cancelled.result, FALSE);
  EXPECT_EQ(cancelled.cc.rgbResult, RGB(1, 2, 3)) << "a cancelled dialog leaves the colour";
}

TEST(ColorDialog, WithoutAUserTheScriptAnswers) {
  ControlHost host;
  DialogRun accepted;
  Start(host, accepted, RGB(5, 6, 7));
  accepted.done.wait();
  EXPECT_EQ(accepted.result, TRUE) << "the default button accepts";
  EXPECT_EQ(accepted.cc.rgbResult, RGB(5, 6, 7));
  // The temporary stream closes at the end of this statement, so the script is written before the
  // next dialog starts. Button 2 is IDCANCEL.
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script") << "dialog press 2\n";
  DialogRun refused;
  Start(host, refused, RGB(5, 6, 7));
  refused.done.wait();
  EXPECT_EQ(refused.result, FALSE);
  CHOOSECOLORW wrong{};
  wrong.lStructSize = 36;
  EXPECT_FALSE(ChooseColorW(&wrong));
  EXPECT_FALSE(ChooseColorW(nullptr));
}

void CheckLook(bool vga) {
  nvtest::SetDeviceDword(u"UserAtScreen", 1);
  if (vga) ctltest::UseVga();
  ControlHost host;
  DialogRun run;
  Start(host, run, nvctl::BasicColor(21));
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  host.Ui().SaveScreen(vga ? 2 : 1);
  nvtest::ScreenPixels px;
  RECT client{};
  GetClientRect(dialog, &client);
  HDC dc = GetDC(dialog);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(dialog, dc);
  const nvctl::ColorDialogLayout layout = nvctl::LayOutColorDialog(client, dpi);
  RECT last = layout.cancel;
  MapWindowPoints(dialog, nullptr, (POINT*)&last, 2);
  EXPECT_LE(last.bottom, px.Height()) << "everything fits on the screen";
  RECT chosen = layout.basic[21];
  MapWindowPoints(dialog, nullptr, (POINT*)&chosen, 2);
  // The rectangle is grown by 3 pixels a side so that a mark drawn around the swatch is counted,
  // not just one inside it.
  const RECT ring{chosen.left - 3, chosen.top - 3, chosen.right + 3, chosen.bottom + 3};
  EXPECT_GT(px.Count(ring, GetSysColor(COLOR_HIGHLIGHT)), 8) << "the chosen swatch is marked";
  RECT preview = layout.preview;
  MapWindowPoints(dialog, nullptr, (POINT*)&preview, 2);
  // More than half the area must have the colour, which leaves room for a border: a 40 by 20
  // preview would need over 400 pixels.
  EXPECT_GT(px.Count(preview, nvctl::BasicColor(21)),
            (preview.right - preview.left) * (preview.bottom - preview.top) / 2);
  host.Tap(GetDlgItem(dialog, IDCANCEL));
  run.done.wait();
}

TEST(ColorDialogLook, FitsAndReadsOnQvga) { CheckLook(false); }
TEST(ColorDialogLook, FitsAndReadsOnVga) { CheckLook(true); }

}  // namespace
