// The console's keys after another program was in front of it: with the tab bar on and "Close
// when deactivated" off, the settings program is started from the console's menu and closed
// again; the console, left as it is or brought to the front again, takes the person's view key
// without a tap on its screen first, also when the list that had the keys went with its tab.
// The same after the Earthquakes tab's "Add a location near the quake?", answered by a person:
// the question's box, the updater's word that the place was added and the location editor it
// opens each take the front in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/earthquake_testutil.h"
#include "console/views/NVConsoleView.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "nvtexts/TextNames.h"

namespace {

using namespace consoletest;

class FrontKeys : public ConsoleProgram {
 protected:
  FrontKeys() : ConsoleProgram("FrontKeys") {}

  // Waits for a paint of the view logged after the first `seen` paints; false when none came.
  bool AwaitPaintOf(int view, size_t seen, const std::string& what) {
    return AwaitLog(what, [&](const std::string& log) {
      const std::vector<Painted> painted = PaintedScreens(log);
      for (size_t i = seen; i < painted.size(); ++i)
        if (painted[i].view == view) return true;
      return false;
    });
  }

  // The settings program started from the console's menu and closed as a person closes it.
  void SettingsInFrontAndClosed() {
    PostMessageW(Window(), WM_COMMAND, kTextAddLocation, 0);
    SettingsClosed();
  }

  // The message box a program of the device shows, once it is up; null when none came.
  HWND AwaitBox(const char* whose) {
    HWND box = nullptr;
    for (int i = 0; i < kAttempts && !box; ++i) {
      box = FindWindowW(u"NvMessageBox", nullptr);
      if (box && !IsWindowVisible(box)) box = nullptr;
      if (!box) {
        EXPECT_NE(WaitForSingleObject(console_.hProcess, 50), WAIT_OBJECT_0) << "the console ended";
      }
    }
    EXPECT_TRUE(box) << whose << " shows no message box";
    return box;
  }

  // The program's box answered with its key, once it is up; returns once it is gone.
  void AnswerBox(const std::string& program, const char* whose) {
    HWND box = AwaitBox(whose);
    ASSERT_TRUE(box);
    RunTool("key " + program + " RETURN");
    for (int i = 0; i < kAttempts && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(50);
    ASSERT_FALSE(IsWindow(box) && IsWindowVisible(box)) << whose << ": the box stays after its key";
  }

  // The settings program, once it shows its window, closed as a person closes it.
  void SettingsClosed() {
    HWND front = nullptr;
    for (int i = 0; i < kAttempts && !front; ++i) {
      front = FindWindowW(u"Nimbova Options", nullptr);
      if (!front) {
        ASSERT_NE(WaitForSingleObject(console_.hProcess, 50), WAIT_OBJECT_0) << "the console ended";
      }
    }
    ASSERT_TRUE(front) << "the settings program shows no window";
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    HANDLE settings = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(settings, nullptr);
    PostMessageW(front, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(settings, kGuardMs), WAIT_OBJECT_0) << "the settings program still runs";
    CloseHandle(settings);
  }
};

TEST_P(FrontKeys, KeysReachTheConsoleAgainWhenAnotherProgramLeavesTheFront) {
  // The tab bar with its labels on, "Close when deactivated" off.
  RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Skyloom' SLViewSettings dword 0xc1d5000a");
  for (const bool broughtBack : {false, true}) {
    SCOPED_TRACE(broughtBack ? "brought to the front" : "left as it is");
    StartConsole(u"0 2 0");
    ASSERT_TRUE(AwaitPaintOf(NV_VIEW_FORECAST, 0, "the Forecast tab painted"));
    // A view key first: the Forecast tab's list, which had the keys, goes with its tab.
    size_t seen = PaintedScreens(Log()).size();
    RunTool("key Skyloom 1");
    ASSERT_TRUE(AwaitPaintOf(NV_VIEW_CUSTOM, seen, "the first tab painted after its key"));
    SettingsInFrontAndClosed();
    // As the device's shell raises the program under the one that closed.
    if (broughtBack) SetForegroundWindow(Window());
    seen = PaintedScreens(Log()).size();
    RunTool("key Skyloom 3");
    EXPECT_TRUE(AwaitPaintOf(NV_VIEW_FORECAST, seen, "the Forecast tab painted after its key"));
    EndConsole();
  }
}

TEST_P(FrontKeys, KeysReachTheConsoleAfterTheEditorOfALocationAddedNearAQuake) {
  RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Skyloom' SLViewSettings dword 0xc1d5000a");
  // Boxes wait for a person's key, as on a device in a person's hand.
  RunTool("reg set 'HKLM\\Platform' UserAtScreen dword 1");
  CEarthquakeList quakes;
  ASSERT_TRUE(quakes.Add(quaketest::Quake(35.6, -139.7, 6.1, u"Near Tokyo, Japan", 12.0, 1)));
  ASSERT_TRUE(SaveEarthquakes(quakes, false));
  StartConsole(u"0 2 0");
  ASSERT_TRUE(AwaitPaintOf(NV_VIEW_FORECAST, 0, "the Forecast tab painted"));
  // The Earthquakes tab by its key: the Forecast tab's list, which had the keys, goes with its tab.
  size_t seen = PaintedScreens(Log()).size();
  RunTool("key Skyloom 7");
  ASSERT_TRUE(AwaitPaintOf(NV_VIEW_EARTHQUAKES, seen, "the Earthquakes tab painted after its key"));
  PostMessageW(Window(), WM_COMMAND, NV_QMAP_CMD_ADD_NEAR_QUAKE, 0);
  AnswerBox("Skyloom", "the console's question");
  // The updater finds the place, says it added it and opens the editor on it.
  AnswerBox("nvupdater", "the updater");
  SettingsClosed();
  seen = PaintedScreens(Log()).size();
  RunTool("key Skyloom 3");
  EXPECT_TRUE(AwaitPaintOf(NV_VIEW_FORECAST, seen, "the Forecast tab painted after its key"));
}

INSTANTIATE_TEST_SUITE_P(Screens, FrontKeys, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
