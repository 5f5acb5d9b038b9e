// The setup dialog as a person at the screen sees it, at 240 x 320 (96 DPI) and 480 x 640
// (192 DPI): every text it draws, the check box's among them, fits its control, and no control
// lies over another.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/drawing/ScreenDpi.h"
#include "installer/SetupDialog.h"
#include "installer/SetupHelper.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "platform/testing/ui_thread.h"

namespace {

struct ScreenSize {
  const char* name;
  DWORD width, height, dpi;
};

HWND FindSetupDialog() {
  for (int i = 0; i < 500; ++i) {
    if (HWND dialog = FindWindowW(nullptr, u"Nimbova Installation")) return dialog;
    Sleep(10);
  }
  return nullptr;
}

}  // namespace

TEST(SetupDialog, EveryTextFitsItsControlAtQvgaAndVga) {
  // The dialog waits for a person rather than taking its default answer.
  nvtest::SetDeviceDword(u"UserAtScreen", 1);
  const ScreenSize screens[] = {{"qvga", 240, 320, 96}, {"vga", 480, 640, 192}};
  for (const ScreenSize& screen : screens) {
    SCOPED_TRACE(screen.name);
    nvtest::SetDeviceDword(u"ScreenWidth", screen.width);
    nvtest::SetDeviceDword(u"ScreenHeight", screen.height);
    nvtest::SetDeviceDword(u"DpiX", screen.dpi);
    nvtest::SetDeviceDword(u"DpiY", screen.dpi);
    ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
    nvtest::UiThread ui;
    CSetupHelper setup;
    ASSERT_TRUE(setup.Init(u"Nimbova", u"NV", u"Skyloom.exe", u"."));
    std::future<void> shown = ui.Start([&] { (void)RunSetupDialog(&setup, ui.Main()); });
    HWND dialog = FindSetupDialog();
    ASSERT_NE(dialog, nullptr);
    ui.SaveScreen(screen.width);
    std::vector<std::string> faults, overlaps;
    size_t drawn = 0;
    ui.Run([&] {
      const std::vector<nvgdi::DrawnText> texts = nvtest::PaintWatched(dialog);
      drawn = texts.size();
      faults = nvtest::TextsThatDoNotFit(texts);
      overlaps = nvtest::OverlappingControls(dialog);
      EndDialog(dialog, 0);
    });
    shown.wait();
    EXPECT_GE(drawn, 4u) << "title, notice, check box and button";
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    for (const std::string& overlap : overlaps) ADD_FAILURE() << overlap;
  }
  ScreenDpi().x = ScreenDpi().y = ScreenDpi().base = 0;
}
