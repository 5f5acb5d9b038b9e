// The console's menus and commands in a test device with two fixture locations and the shipped
// English texts: menus are dumped as trees (ids, texts, checks, grey items), and each command is
// checked by the program it starts (a stand-in that records its command line), the broadcast it
// sends and the registry values it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/commands/MenuCommands.h"
#include "core/menus/ProcessCommand.h"
#include "console/menus/ConsoleMenus.h"
#include "core/menus/MenuText.h"
#include "core/records/ConsoleSettings.h"
#include "console/program/MainWindow.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/shell/ConsoleStylus.h"
#include "console/shell/DataWorker.h"
#include "console/views/NVConsoleView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/update/DownloadCounters.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/registry/registry.h"
#include "platform/testing/menu_dump.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"
#include "platform/testing/ui_thread.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

// Set-up puts the text library and the recording programs under this one folder. Paths in it start
// at the device's root, not at the host's.
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

// Every UTF-16 unit above 127 becomes one question mark, so a degree sign before C gives "?C" and
// a surrogate pair gives two. Comparisons through it cannot tell one such character from another.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? (char)c : '?';
  return out;
}

// The expectations show the form: one line per item with its id and text, "> " before a sub-menu's
// title, two more spaces for each level down, "-" for a separator, "[x]" for a check and "(grey)"
// for a disabled item.
std::string Dump(HMENU menu) { return nvtest::DumpMenu(menu, true); }

// The arguments go to the shell as they are; only the tool's own path is quoted here, so a caller
// quotes paths inside them. The assertion leaves this function only: after a failure the caller
// carries on with the test already marked as failed.
void Tool(const std::string& args) {
  std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice' ";
  std::string output;
  ASSERT_EQ(nvtest::RunCommand(tool + args + " 2>&1", &output), 0) << args << ": " << output;
}

// A view of the fixture: a title, available everywhere, adding one item of its own.
class CFixtureView : public CNVConsoleView {
 public:
  // Only the pointer is kept, so the title must outlive the view; the tests pass string literals.
  explicit CFixtureView(const char16_t* title, bool subView = false)
      : m_title(title), m_subView(subView) {}
  bool GetHeading(int, CNVConsoleHeading&) override { return false; }
  bool GetTitle(SharedString& title) override {
    title = SharedString(m_title);
    return true;
  }
  bool GetIconIndex(int& icon) override {
    icon = 0;
    return true;
  }
  void Paint(HINSTANCE, HWND, HDC, const RECT&, int) override {}
  void GenerateCache(HINSTANCE, HWND, HDC, const RECT&, int*, bool, CWeatherForecast**, int,
                     CTouchTargetList*) override {}
  // The location is not looked at, so both fixture views count as available whichever location is
  // selected.
  bool IsAvailable(CWeatherForecast*) override { return true; }
  // The answer is the flag from the constructor, whatever the view state. It decides whether the
  // main menu is built in full or with the view's own items alone.
  bool IsInSubView(int) override { return m_subView; }
  bool AllowsFlick(int) override { return true; }
  // One item with an id of its own shows in a dump where the view's part of the menu stands.
  bool AddMenuItems(int, HMENU menu) override {
    AppendMenuW(menu, MF_STRING, 40100, u"View item");
    return true;
  }

 private:
  const char16_t* m_title;
  bool m_subView;
};

// Prepares the device, the options and the location list anew for each test. The fixtures for
// commands and for the alert popup derive from it and call its SetUp first and its TearDown last.
class ConsoleMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry import comes before the loads further down, because the options are read from
    // the registry and would otherwise miss the fixture's values.
    Tool("reg import '" + std::string(NV_TEST_DATA_DIR) + "/../fixtures/console_locations.reg'");
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                          kInstall + u"\\NV_ENU.dll"));
    // One recorder binary is installed under three names. Each copy records under the name it was
    // started by, which is how a test tells which program a command chose.
    for (const char16_t* name : {u"nvupdater.exe", u"Skytune.exe", u"about.exe"}) {
      ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_command_recorder",
                                            kInstall + u"\\" + name));
    }
    // The lock has to be set up before the first CLocationListLock, which is taken a few lines
    // below to load the list.
    InitLocationListLock();
    DataPaths().Load();
    NVUpdateOptions().Load(nullptr);
    ConsoleSettings().Load(nullptr);
    {
      // The inner block ends the lock as soon as the list is loaded, so it is not held while the
      // test itself runs.
      CLocationListLock lock;
      LoadCityIDs(nullptr, false);
    }
    RegisterWindowMessages();
  }
  void TearDown() override {
    // g_Shell outlives every test, so views left in it would show up in the next test's menus.
    // They go before the location list does.
    DeleteViews();
    ExitLocationList();
  }
  // Index 0 is a view of one location and index 1 a view of all locations, because
  // locationViewsEnd is 1. The sub-view flag goes to the first view only, which is also the
  // current one.
  void AddViews(bool subView = false) {
    g_Shell.views[0] = std::make_unique<CFixtureView>(u"Forecast", subView);
    g_Shell.views[1] = std::make_unique<CFixtureView>(u"Forecasts");
    // The count has to follow the slots: filling views alone does not tell the shell that they are
    // in use.
    g_Shell.viewCount = 2;
    g_Shell.locationViewsEnd = 1;
    g_Shell.currentView = 0;
  }
};

// The cases sit on both sides of each limit. 102400 is still shown in bytes, and 102401 / 1024 =
// 100.00098 rounds to 100.001 Kb. 1048576 is still 1024.000 Kb, and one byte more changes to Mb.
TEST(FormatByteSize, BytesKilobytesAndMegabytes) {
  struct Case {
    DWORD bytes;
    const char* expected;
  } cases[] = {
      {0, "0 bytes"},           {102400, "102400 bytes"}, {102401, "100.001 Kb"},
      {1048576, "1024.000 Kb"}, {1048577, "1.000 Mb"},    {5u * 1048576u, "5.000 Mb"},
  };
  for (const Case& c : cases) {
    WCHAR buffer[64];
    FormatByteSize(buffer, 64, c.bytes);
    EXPECT_EQ(Narrow(buffer), c.expected) << c.bytes;
  }
}

// This is not printf formatting. One text serves each %s, so two placeholders both get "5 bytes",
// while %d, %n, %ls and a lone % at the end come through unchanged. A translated text therefore
// cannot make the code read arguments that were not passed.
TEST(MenuText, OnlyStringPlaceholdersAreFilled) {
  struct Case {
    const char16_t* text;
    const char* expected;
  } cases[] = {
      {u"Total: %s", "Total: 5 bytes"},
      {u"%s and %s", "5 bytes and 5 bytes"},
      {u"%d %n %x %ls 100%", "%d %n %x %ls 100%"},
      {u"no placeholder", "no placeholder"},
      {u"ends in %", "ends in %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(FillStringPlaceholders(SharedString(c.text), u"5 bytes").GetText()),
              c.expected)
        << Narrow(c.text);
  }
}

TEST_F(ConsoleMenus, MainMenuOfTheFixtureDevice) {
  AddViews();
  // The menu belongs to no window, so the test has to destroy it; DestroyMenu takes the sub-menus
  // with it.
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildMainMenu(menu));
  // The first comparison ends before the Refresh sub-menu, which has a test of its own. The cut
  // falls on the line break before its title, so the expected text ends in a bare "-". Were the
  // title absent, the whole dump would be compared and the test would fail.
  std::string tree = Dump(menu);
  // The view's own items come first, then the views (the current one checked) and the
  // locations, the home location in brackets.
  EXPECT_EQ(tree.substr(0, tree.find("\n> Refresh")),
            "40100 View item\n"
            "-\n"
            "> Views\n"
            "  34160 Forecast [x]\n"
            "  34161 Forecasts\n"
            "> Locations\n"
            "  29000 [Oneton] [x]\n"
            "  29001 Twoville\n"
            "  -\n"
            "  30240 Add a location...\n"
            "  46420 Add location for network address\n"
            "-")
      << tree;
  // The line break and two spaces in the pattern tie the item to the place right under the Online
  // title, one level down.
  EXPECT_NE(tree.find("> Online\n  30225 Product page\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("  31071 Show tab bar [x]\n  31066 Titles on tabs [x]\n"), std::string::npos)
      << tree;
  // Seven characters are "1 Exit" and its line break, which makes Exit the last line of the menu.
  EXPECT_EQ(tree.substr(tree.size() - 7), "1 Exit\n");
  DestroyMenu(menu);
}

TEST_F(ConsoleMenus, AViewInsideASubViewGetsOnlyItsOwnItems) {
  AddViews(true);
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildMainMenu(menu));
  // The whole dump is compared, so a separator, a Views list or an Exit item added for a sub-view
  // would fail here.
  EXPECT_EQ(Dump(menu), "40100 View item\n");
  DestroyMenu(menu);
}

// No views are added: this menu is built from the location index and the settings alone. Index 1
// is the second location.
TEST_F(ConsoleMenus, RefreshMenuWithItsSubMenus) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildRefreshMenu(menu, 1));
  std::string tree = Dump(menu);
  EXPECT_EQ(
      tree.substr(0, tree.find("> Automatic")),
      "31401 Refresh all\n31403 All weather\n31404 All current conditions\n31405 All forecasts\n"
      "31414 All historical data\n31402 All images\n"
      "> Selected location\n  31406 Everything\n  31408 Weather\n  31407 Images\n  -\n"
      "  31409 Current conditions\n  31410 Forecast\n  31415 Historical data\n  -\n  31411 Clock\n"
      "  31416 Time zones\n  31413 Earthquakes\n-\n30223 Test connection\n-\n")
      << tree;
  // Four spaces mark the second level: Clear data is a sub-menu inside Data management, and its
  // first item clears everything.
  EXPECT_NE(tree.find("> Data management\n  > Clear data\n    31421 Clear all\n"),
            std::string::npos)
      << tree;
  // The pattern stops before the time, which differs from run to run. The id 0 marks a line that
  // only informs and starts no command.
  EXPECT_NE(tree.find("  > Update times\n    0 Current: "), std::string::npos) << tree;
  DestroyMenu(menu);
}

TEST_F(ConsoleMenus, TheUpdateTimesReadWholeOnAQvgaScreen) {
  // Every kind of data with a stamp, of today or (the longest form, with its date) of a year
  // ago, so that each line has its time.
  {
    // The stamps are changed on the loaded location itself, under the list's lock, which ends with
    // this block before the menu is built.
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(1);
    ASSERT_NE(location, nullptr);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    SYSTEMTIME old = now;
    old.wYear = (WORD)(old.wYear - 1);
    // Month, day and hour all have two digits here, which gives the date form its full length for
    // the width check.
    old.wMonth = 12, old.wDay = 28, old.wHour = 22;
    location->m_CurrentConditionsTimeStamp = now;
    location->m_HistoricalTimeStamp = old;
    location->m_ForecastTimeStamp = location->m_ImageTimeStamp = now;
  }
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildUpdateTimesMenu(menu, 1));
  // TrackPopupMenu returns only when the menu closes, so it runs on a separate user-interface
  // thread while the test looks for the popup and inspects it.
  nvtest::UiThread ui;
  std::future<void> tracked = ui.Start([&] { (void)TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, ui.Main(), nullptr); });
  HWND popup = nullptr;
  // The popup appears some time after the start, so it is looked for up to 500 times with 10 ms
  // between tries, about 5 seconds in all.
  for (int i = 0; i < 500 && !popup; ++i) {
    popup = FindWindowW(u"NvMenuPopup", nullptr);
    if (!popup) Sleep(10);
  }
  ASSERT_NE(popup, nullptr);
  std::vector<nvgdi::DrawnText> drawn;
  // The painting runs on the thread that tracks the menu, not on the test's own thread.
  ui.Run([&] { drawn = nvtest::PaintWatched(popup); });
  // Escape ends the tracking. The wait that follows must come before DestroyMenu, as the tracking
  // thread uses the menu until then.
  ui.Key(VK_ESCAPE);
  tracked.wait();
  DestroyMenu(menu);
  // Without a least number of texts, a popup that drew nothing would pass the check for fit below.
  EXPECT_GE(drawn.size(), 3u);
  for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn)) ADD_FAILURE() << fault;
}

// There is one earthquake item for each connection: 31634 among the cellular items and 31644 among
// the others. Setting the expiry to 0 has to disable both.
TEST_F(ConsoleMenus, AutomaticUpdatesWithoutEarthquakesKeptGreyBothEarthquakeItems) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update",
                                     u"ExpireEarthquakes", 0));
  // SetUp has already loaded the options, so the value just written counts only after another
  // load.
  NVUpdateOptions().Load(nullptr);
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildAutomaticUpdateMenu(menu));
  std::string tree = Dump(menu);
  EXPECT_NE(tree.find("31634 Earthquakes"), std::string::npos) << tree;
  EXPECT_NE(tree.find("31644 Earthquakes"), std::string::npos) << tree;
  for (const char* item : {"31634 Earthquakes", "31644 Earthquakes"}) {
    // The line is cut out from the item to its line break, so that a "(grey)" on some other line
    // cannot satisfy the check.
    size_t at = tree.find(item);
    std::string line = tree.substr(at, tree.find('\n', at) - at);
    EXPECT_NE(line.find("(grey)"), std::string::npos) << line;
  }
  // The other connections have no connection item.
  EXPECT_EQ(tree.find("31649"), std::string::npos);
  DestroyMenu(menu);
}

TEST_F(ConsoleMenus, CountersShowTheStoredSizes) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_COUNTER_TOTAL, 1048577));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_COUNTER_LATEST, 102401));
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(BuildDownloadCountersMenu(menu));
  std::string tree = Dump(menu);
  EXPECT_NE(tree.find("0 Latest: 100.001 Kb\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("0 Total: 1.000 Mb\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("30498 Reset\n"), std::string::npos) << tree;
  // The two Reset items differ only by id; 30508 is the one that sets the total to zero.
  EXPECT_NE(tree.find("30508 Reset\n"), std::string::npos) << tree;
  DestroyMenu(menu);
}

// ---- Commands ----

struct Received {
  int started = 0;
  int updating = 0;
  // -1 means that no updating broadcast has come, which keeps that case apart from any stage a
  // command sends.
  int stage = -1;
  bool sentinel = false;
};
// A window procedure has no other way to hand results to the test. The listener is created on the
// test's thread, so its procedure runs there too and the counters need no lock.
Received g_received;

// The ids are variables set at run time. The test against 0 keeps an id that is not set from
// matching WM_NULL, whose number is 0. Messages are counted and still passed on to the default
// procedure.
LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != 0 && message == m_NV_Msg_UpdateProcessHasBeenStarted) ++g_received.started;
  if (message != 0 && message == m_NV_Msg_Updating) {
    ++g_received.updating;
    g_received.stage = (int)wParam;
  }
  if (message != 0 && message == m_NV_Msg_Reload) g_received.sentinel = true;
  return DefWindowProcW(window, message, wParam, lParam);
}

// Adds a listening window for the broadcasts and an event for started programs. A command is thus
// observed from outside, by what it sends, starts and writes.
class ConsoleCommands : public ConsoleMenus {
 protected:
  void SetUp() override {
    ConsoleMenus::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = u"CommandsTestListener";
    // The result is not checked: when several tests run in one process the class is already
    // registered and a second call fails, but the window can still be created from it.
    RegisterClassW(&wc);
    // The window has no parent, which makes it a top-level window, the kind that broadcasts reach.
    // It is also the window handed to the stylus handlers and to MainWndProc.
    listener_ = CreateWindowExW(0, u"CommandsTestListener", u"", 0, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(listener_, nullptr);
    // A manual-reset event, not set at first. The recorder finds it by this name, so it has to
    // exist before a command starts a program.
    started_ = CreateEventW(nullptr, TRUE, FALSE, u"nimbova test program started");
    g_received = Received{};
  }
  void TearDown() override {
    DestroyWindow(listener_);
    CloseHandle(started_);
    ConsoleMenus::TearDown();
  }
  // The command line the stand-in recorded under the program's name.
  std::string StartedWith(const char16_t* program) {
    // All programs share the one event, and the name only picks the value to read. A program that
    // never starts shows as a failed wait after 20 seconds.
    EXPECT_EQ(WaitForSingleObject(started_, 20000), (DWORD)WAIT_OBJECT_0);
    // The event stays set until it is reset here. Left set, the next call would return at once and
    // read the record of an earlier start.
    ResetEvent(started_);
    std::u16string line;
    if (!RegReadString(HKEY_CURRENT_USER, u"SOFTWARE\\NimbovaTest\\Started", program, &line))
      return "(none)";
    return Narrow(line);
  }
  // Broadcasts arrive in order: a reload sent last marks that all earlier ones are in.
  void DrainBroadcasts() {
    // The sentinel must be false before the call, or the loop below would not run at all. That is
    // why a test that drains more than once clears g_received each time.
    BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
    while (!g_received.sentinel) {
      // The limit of 20 seconds holds for each wait, not for the whole loop.
      // MsgWaitForMultipleObjects reports new messages only, so the inner loop has to empty the
      // queue before the next wait.
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_ALLINPUT) != WAIT_OBJECT_0) break;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    ASSERT_TRUE(g_received.sentinel);
  }
  HWND listener_ = nullptr;
  HANDLE started_ = nullptr;
};

// A download command starts the updater and broadcasts one start and one stage. Clearing data and
// checking versions start the updater too but broadcast nothing, so their stage is -1 and both
// counts must stay 0.
TEST_F(ConsoleCommands, UpdaterCommandsStartTheSwitchAndBroadcastTheStage) {
  struct Case {
    UINT id;
    const char* commandLine;
    int stage;  // -1: nothing broadcast
  } cases[] = {
      {31407, "/manualdownloadmap 1 99", 6},
      {31401, "/manualdownload", 4},
      {31404, "/manualdownloadweathercurrentconditions 99", 3},
      {31413, "/earthquakedata", 1},
      {31430, "/manualdownloadmap 1 1000", 6},
      {31421, "/clear", -1},
      {31425, "/clearmap 1 99", -1},
      {30229, "/checkversions", -1},
  };
  for (const Case& c : cases) {
    // Clears the counts of the previous case and its sentinel, without which this round would stop
    // before its own messages arrive.
    g_received = Received{};
    // Each case passes location 1, but only some command lines carry it: 31407 gives "1 99" and
    // 31404 only "99".
    ASSERT_TRUE(ProcessCommand(c.id, 1, false)) << c.id;
    EXPECT_EQ(StartedWith(u"nvupdater.exe"), c.commandLine) << c.id;
    DrainBroadcasts();
    EXPECT_EQ(g_received.started, c.stage < 0 ? 0 : 1) << c.id;
    EXPECT_EQ(g_received.updating, c.stage < 0 ? 0 : 1) << c.id;
    if (c.stage >= 0) {
      EXPECT_EQ(g_received.stage, c.stage) << c.id;
    }
  }
  // An id that belongs to no command gives false and not a failed start.
  EXPECT_FALSE(ProcessCommand(12345, 0, false));
}

// A command for the selected location names it by its number in the list as stored when the
// command runs: another program exchanged the entries since the list was loaded, so the loaded
// number names the other location now (whose maps the clear would remove).
TEST_F(ConsoleCommands, ACommandForOneLocationGoesByItsCodeInTheStoredList) {
  // Stored names count from 1 and loaded indexes from 0. After the exchange, the location loaded
  // at index 1 is stored as CityCode1, so the clear goes out with 0. The one loaded at index 0 is
  // now CityCode2 and goes out with 1. The list is not loaded again in between.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"XXTW"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2", u"XXON"));
  ASSERT_TRUE(ProcessCommand(31425, 1, false));
  EXPECT_EQ(StartedWith(u"nvupdater.exe"), "/clearmap 0 99");
  ASSERT_TRUE(ProcessCommand(31407, 0, false));
  EXPECT_EQ(StartedWith(u"nvupdater.exe"), "/manualdownloadmap 1 99");
}

TEST_F(ConsoleCommands, SettingsAboutAndAddLocationStartTheirPrograms) {
  EXPECT_TRUE(ProcessCommand(46000, 0, false));
  EXPECT_EQ(StartedWith(u"Skytune.exe"), "");
  // The program starts although the result is false, so a caller cannot read this result as
  // "nothing was done".
  EXPECT_FALSE(HandleMenuCommand(nullptr, 30240, 0, false));
  EXPECT_EQ(StartedWith(u"Skytune.exe"), "1");
  EXPECT_TRUE(HandleMenuCommand(nullptr, 31650, 0, false));
  EXPECT_EQ(StartedWith(u"about.exe"), "");
  HandleMenuCommand(nullptr, 46420, 0, false);
  EXPECT_EQ(StartedWith(u"nvupdater.exe"), "/addlocationfromipaddress");
}

// Starts on view 1, which lies at locationViewsEnd and so shows all locations. Choosing a location
// there has to leave it for view 0, where a single location can be seen.
TEST_F(ConsoleCommands, LocationItemOnAnAllLocationsViewSelectsItAndTheFirstTab) {
  AddViews();
  g_Shell.currentView = 1;
  EXPECT_TRUE(HandleMenuCommand(nullptr, NV_MENU_LOCATION_FIRST + 1, 0, false));
  EXPECT_EQ(GetSelectedCity(false), 1);
  EXPECT_EQ(g_Shell.currentView, 0);
  // View ids count up from the first one by list index, so adding 1 names the second view.
  EXPECT_TRUE(HandleMenuCommand(nullptr, NV_MENU_VIEW_FIRST + 1, 0, false));
  EXPECT_EQ(g_Shell.currentView, 1);
}

// Reads the registry and not the options object, so a change held only in memory does not pass for
// a stored one.
DWORD StoredUpdateType() {
  DWORD value = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType", &value));
  return value;
}

TEST_F(ConsoleCommands, AutomaticUpdateKindsAreWrittenAtOnce) {
  // Other connections' updates off: choosing the forecast leaves only it on, updates enabled.
  ASSERT_TRUE(ProcessCommand(31647, 0, false));
  // Each check of the options follows a fresh load, which proves that the command stored its
  // change at once.
  NVUpdateOptions().Load(nullptr);
  // The second argument picks the connection: true for cellular, false for the others.
  ASSERT_TRUE(NVUpdateOptions().AreUpdatesDisabledFor(true, false));
  ASSERT_TRUE(ProcessCommand(31642, 0, false));
  // The value is taken before the load and compared after it, to show that loading does not change
  // what the command wrote.
  DWORD written = StoredUpdateType();
  NVUpdateOptions().Load(nullptr);
  EXPECT_EQ(StoredUpdateType(), written);
  EXPECT_FALSE(NVUpdateOptions().AreUpdatesDisabledFor(true, false));
  EXPECT_TRUE(NVUpdateOptions().IsForecastEnabledFor(true, false));
  EXPECT_FALSE(NVUpdateOptions().IsCurrentConditionsEnabledFor(true, false));
  EXPECT_FALSE(NVUpdateOptions().IsImagesEnabledFor(true, false));
  EXPECT_FALSE(NVUpdateOptions().IsHistoricalEnabledFor(true, false));
  // A second choice toggles it off again; "all kinds" turns the six on.
  ASSERT_TRUE(ProcessCommand(31642, 0, false));
  // The forecast was the only kind left on, so this choice must turn it off and may not fall back
  // to some other selection.
  NVUpdateOptions().Load(nullptr);
  EXPECT_FALSE(NVUpdateOptions().IsForecastEnabledFor(true, false));
  ASSERT_TRUE(ProcessCommand(31646, 0, false));
  NVUpdateOptions().Load(nullptr);
  EXPECT_TRUE(NVUpdateOptions().AreAllUpdateKindsEnabled(true, false));
}

// The connection switch and the home-only switch of each connection flip their own value only;
// the home-only switch of a connection whose updates are off turns them on for the home location.
TEST_F(ConsoleCommands, ConnectionAndHomeOnlySwitchesOfEachConnection) {
  // The ids do not run in the same order for both connections. For cellular the connection switch
  // (31638) comes before the home-only switch (31639); for the others home-only (31648) comes
  // first. 31649 works as a command although the automatic update menu does not offer it.
  const struct {
    UINT id;
    bool cellular;
    bool homeOnly;
  } cases[] = {
      {31638, true, false}, {31639, true, true}, {31648, false, true}, {31649, false, false}};
  CNVUpdateOptions& o = NVUpdateOptions();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    o.Load(nullptr);
    const bool home = o.IsHomeLocationOnlyFor(true, c.cellular);
    const bool type = o.IsConnectionTypeAllowed(c.cellular);
    // The other connection's two values are noted as well, so that a command which writes to the
    // wrong connection is caught.
    const bool otherHome = o.IsHomeLocationOnlyFor(true, !c.cellular);
    const bool otherType = o.IsConnectionTypeAllowed(!c.cellular);
    ASSERT_TRUE(ProcessCommand(c.id, 0, false));
    o.Load(nullptr);
    // Of the two values, the one the case names must be flipped and its neighbour must be as
    // before.
    EXPECT_EQ(o.IsHomeLocationOnlyFor(true, c.cellular), c.homeOnly ? !home : home);
    EXPECT_EQ(o.IsConnectionTypeAllowed(c.cellular), c.homeOnly ? type : !type);
    EXPECT_EQ(o.IsHomeLocationOnlyFor(true, !c.cellular), otherHome);
    EXPECT_EQ(o.IsConnectionTypeAllowed(!c.cellular), otherType);
  }
  // Each pair holds the command that turns a connection's updates off and that connection's
  // home-only switch.
  for (const auto& off :
       {std::pair<UINT, UINT>{31637, 31639}, std::pair<UINT, UINT>{31647, 31648}}) {
    const bool cellular = off.first == 31637;
    SCOPED_TRACE(off.second);
    o.Load(nullptr);
    // Home-only has to start off, or the last check could hold without the command doing anything.
    // Its state here depends on the fixture and on the loop above, which has already flipped it
    // once.
    if (o.IsHomeLocationOnlyFor(true, cellular)) {
      ASSERT_TRUE(ProcessCommand(off.second, 0, false));
    }
    ASSERT_TRUE(ProcessCommand(off.first, 0, false));
    o.Load(nullptr);
    ASSERT_TRUE(o.AreUpdatesDisabledFor(true, cellular));
    // One command has to do both things: turn the updates back on and limit them to the home
    // location. A plain flip of home-only would leave the updates off.
    ASSERT_TRUE(ProcessCommand(off.second, 0, false));
    o.Load(nullptr);
    EXPECT_FALSE(o.AreUpdatesDisabledFor(true, cellular));
    EXPECT_TRUE(o.IsHomeLocationOnlyFor(true, cellular));
  }
}

TEST_F(ConsoleCommands, CounterResetsAndGpsFollowWriteTheRegistry) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_COUNTER_TOTAL, 500));
  ASSERT_TRUE(ProcessCommand(30508, 0, false));
  // Starting at 1 makes sure that the 0 checked below was read from the registry.
  DWORD total = 1;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_COUNTER_TOTAL, &total));
  EXPECT_EQ(total, 0u);
  HandleMenuCommand(nullptr, 46411, 0, false);
  DWORD gps = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSOptions", &gps));
  // Only the bit 0x100 is tested, as the same value can hold other GPS options.
  EXPECT_EQ(gps & 0x100, 0x100u);
}

// ---- Stylus ----

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(ConsoleCommands, DoubleTapSelectsTheTargetsDoubleTapState) {
  // The target list is shared by the whole program; a target left from elsewhere could lie under
  // the taps made here.
  g_ConsoleTouchTargets.Clear();
  // The -1 values leave location and view alone. A single tap on this target sets view state 3,
  // and a double tap sets 7.
  g_ConsoleTouchTargets.AddTarget(RECT{0, 100, 100, 200}, 0, -1, -1, 3, 7, false, false, 0, false,
                                  SharedString());
  g_Shell.viewState = 0;
  OnStylusDown(listener_, 0, At(10, 150));
  OnStylusUp(listener_, 0, At(10, 150));
  EXPECT_EQ(g_Shell.viewState, 3) << "a single tap";
  // The double-tap window (timer 136) is still open: the message loop has not run.
  OnStylusDown(listener_, 0, At(12, 152));
  // Two pixels away from the first tap is still within the target, and the second lift comes while
  // the window is open, so the state becomes 7 and not 3 again.
  OnStylusUp(listener_, 0, At(12, 152));
  EXPECT_EQ(g_Shell.viewState, 7) << "a double tap";
  // Calling the timer's handler closes the double-tap window without any waiting, so the next tap
  // counts as a first one.
  OnDoubleTapTimer(listener_);
  OnStylusDown(listener_, 0, At(10, 150));
  OnStylusUp(listener_, 0, At(10, 150));
  EXPECT_EQ(g_Shell.viewState, 3) << "a tap after the window closed";
  // A tap outside every target changes nothing.
  g_Shell.viewState = 5;
  OnDoubleTapTimer(listener_);
  // x = 150 lies to the right of the target's edge at 100, and y = 20 lies above its top at 100.
  OnStylusDown(listener_, 0, At(150, 20));
  OnStylusUp(listener_, 0, At(150, 20));
  EXPECT_EQ(g_Shell.viewState, 5);
  g_ConsoleTouchTargets.Clear();
}

TEST_F(ConsoleCommands, DiagonalStrokeMovesToThePreviousLocation) {
  AddViews();
  SetSelectedCity(1);
  struct Case {
    int dx, dy;
    int expected;
  } cases[] = {{-30, 25, 0}, {-30, 0, 1}, {30, 0, 1}};
  // The first stroke runs from (100,100) to (70,125), left and down, and goes from location 1 to
  // 0. The two level strokes, 30 pixels left and right, must leave the location at 1.
  for (const Case& c : cases) {
    // The first case ends on location 0, so each case has to select location 1 again before its
    // stroke.
    SetSelectedCity(1);
    // The lift of the previous stroke may have opened the double-tap window, which would make this
    // press part of a double tap.
    OnDoubleTapTimer(listener_);
    OnStylusDown(listener_, 0, At(100, 100));
    OnStylusUp(listener_, 0, At(100 + c.dx, 100 + c.dy));
    EXPECT_EQ(GetSelectedCity(false), c.expected) << c.dx << "," << c.dy;
  }
}

TEST_F(ConsoleCommands, RefreshTargetStartsTheUpdaterOncePerTap) {
  g_ConsoleTouchTargets.Clear();
  // Command 5 with first parameter 1 is the refresh. The other parameters are -1, so the tap
  // changes neither view nor view state.
  g_ConsoleTouchTargets.AddTarget(RECT{0, 0, 50, 50}, 5, 1, -1, -1, -1, false, false, 0, false,
                                  SharedString());
  OnStylusDown(listener_, 0, At(10, 10));
  OnStylusUp(listener_, 0, At(10, 10));
  EXPECT_EQ(StartedWith(u"nvupdater.exe"), "/manualdownloadweather 99");
  DrainBroadcasts();
  // Exactly one start shows that press and lift together run the command once and not once each.
  EXPECT_EQ(g_received.started, 1);
  EXPECT_EQ(g_received.stage, 4);
  g_ConsoleTouchTargets.Clear();
}

// ---- The window's messages ----

// A view that takes the text-size command itself and records what reaches it.
class CCommandTakingView : public CFixtureView {
 public:
  CCommandTakingView() : CFixtureView(u"Taking") {}
  // The low word of wParam holds the command id and the high word a notification code, so only the
  // low word is compared. Returning true keeps the command from going further.
  bool OnCommand(int, HWND, WPARAM wParam, LPARAM) override { return LOWORD(wParam) == 30750; }
  void SetTextSize(int, int size) override { textSizes.push_back(size); }
  // Returning false reports the move as not used by the view, so the window's own handling of the
  // stroke goes on.
  bool MouseMove(HWND, int, int, int*) override {
    ++moves;
    return false;
  }
  std::vector<int> textSizes;
  int moves = 0;
};

TEST_F(ConsoleCommands, TheViewAndTheMenusGetACommandBeforeTheWindow) {
  AddViews();
  auto owned = std::make_unique<CCommandTakingView>();
  // The plain pointer is taken before the shell becomes the owner. It stays good until the slot is
  // filled again or TearDown deletes the views.
  CCommandTakingView* view = owned.get();
  g_Shell.views[0] = std::move(owned);
  EXPECT_EQ(MainWndProc(listener_, WM_COMMAND, 30750, 0), 0);
  EXPECT_TRUE(view->textSizes.empty()) << "the view took the command";
  // A text size the view leaves alone is the window's own.
  EXPECT_EQ(MainWndProc(listener_, WM_COMMAND, 30752, 0), 0);
  // Exactly one entry: the window passed on a single size for the second command and none for the
  // first.
  EXPECT_EQ(view->textSizes, std::vector<int>{1});
}

TEST_F(ConsoleCommands, StylusMovesAndUpsCountOnlyAfterADownHere) {
  AddViews();
  auto owned = std::make_unique<CCommandTakingView>();
  CCommandTakingView* view = owned.get();
  g_Shell.views[0] = std::move(owned);
  g_ConsoleTouchTargets.Clear();
  // View state 6 for a single tap makes a tap visible in viewState, which starts at 0.
  g_ConsoleTouchTargets.AddTarget(RECT{0, 0, 50, 50}, 0, -1, -1, 6, -1, false, false, 0, false,
                                  SharedString());
  g_Shell.viewState = 0;
  // A stroke whose down went elsewhere (a menu, the alert popup) is not the window's.
  g_Shell.inputDown = false;
  // The move and the lift lie inside the target, so only the absent press can be the reason that
  // nothing happens.
  MainWndProc(listener_, WM_MOUSEMOVE, 0, At(20, 20));
  MainWndProc(listener_, WM_LBUTTONUP, 0, At(20, 20));
  EXPECT_EQ(view->moves, 0);
  EXPECT_EQ(g_Shell.viewState, 0) << "no tap without its down";
  MainWndProc(listener_, WM_LBUTTONDOWN, 0, At(20, 20));
  MainWndProc(listener_, WM_MOUSEMOVE, 0, At(21, 21));
  // One pixel of movement between press and lift still counts as a tap, so the target sets view
  // state 6.
  MainWndProc(listener_, WM_LBUTTONUP, 0, At(21, 21));
  // Only a lower limit is checked, as how often the view is asked during a stroke is not part of
  // the rule.
  EXPECT_GT(view->moves, 0);
  EXPECT_EQ(g_Shell.viewState, 6);
  // The lift clears the flag, so that a later lift whose press went elsewhere is ignored again.
  EXPECT_FALSE(g_Shell.inputDown);
  OnDoubleTapTimer(listener_);
  g_ConsoleTouchTargets.Clear();
}

TEST_F(ConsoleCommands, MenuKeysOpenTheMainMenu) {
  for (int key : {'#', '*', '0', '?'}) {
    SCOPED_TRACE((char)key);
    nvtest::UiThread ui;
    // OnKeyDown does not return while the menu is open, so it runs on the user-interface thread
    // and the test closes the menu from outside.
    std::future<void> tracking = ui.Start([&] { OnKeyDown(ui.Main(), key, 0); });
    ASSERT_TRUE(ui.Idle());
    EXPECT_EQ(ui.Logged(WM_ENTERMENULOOP).size(), 1u) << "a menu is tracked";
    ui.Key(VK_ESCAPE);
    // The handler has to return once the menu is closed; the wait has a limit so that one which
    // stays inside is reported.
    EXPECT_EQ(tracking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }
}

TEST_F(ConsoleCommands, OnlinePagesOpenTheirPathsOnTheMakersSite) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_MAKER_WEB_SITE,
                                      u"https://maker.example"));
  // No page handler on the path: the shell only logs what it was given.
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  // The handler is looked up through PATH, so PATH is pointed at the device's root for the calls
  // and then put back. The calls are checked with EXPECT and not ASSERT, so a failure cannot skip
  // the restoring.
  setenv("PATH", nvtest::DeviceRoot().c_str(), 1);
  for (UINT id : {30225u, 30226u, 30243u, 30244u}) EXPECT_TRUE(ProcessCommand(id, 0, false)) << id;
  setenv("PATH", path.c_str(), 1);
  std::ifstream in(nvtest::DeviceRoot() + "/run/shell.log");
  std::stringstream log;
  log << in.rdbuf();
  // The pages stand in the order of the ids above. Each must appear in the log as the stored site
  // joined with its own path.
  for (const char* page :
       {"https://maker.example/products/nimbova/", "https://maker.example/support/forum/",
        "https://maker.example/newsletter/subscribe/", "https://maker.example/products/handheld/"})
    EXPECT_NE(log.str().find(page), std::string::npos) << page << "\n" << log.str();
}

// ---- Alert popup ----

// An alert of the second location as the updater stores it for a station report: numbers 2
// (kind), the location's index, 1 (the METAR view's type) and -1 (no view state); its expiry a
// year ahead, so it is the one to show.
int StoreStationAlert() {
  CNotificationEvent event;
  event.m_Id = 41;
  event.m_Kind = NV_EVENT_KIND_TAF_ALERT;
  event.m_Title.Set(u"Twoville");
  event.m_Text.Set(u"Thunderstorms with hail expected");
  GetSystemTime(&event.m_EventTime);
  event.m_ExpiryTime = event.m_EventTime;
  // The expiry is taken from the event's time while that is still now, and only afterwards is the
  // event's time put back a year. In the other order the alert would expire this year, at the
  // current moment.
  event.m_ExpiryTime.wYear = (WORD)(event.m_ExpiryTime.wYear + 1);
  event.m_EventTime.wYear = (WORD)(event.m_EventTime.wYear - 1);
  event.m_lParam = 2;
  event.m_Key = 1;
  event.m_Number3 = NV_VIEW_METAR;
  event.m_Number4 = -1;
  // Saving writes the event to the registry; the shared list that the popup is made from learns of
  // it only by the load that follows.
  EXPECT_TRUE(event.Save());
  g_NotificationEvents.Load();
  return event.m_Id;
}

// An event is stored under its id in decimal, so id 41 is looked up as the value "41". Reading the
// registry shows whether a deletion reached the store and not just the list in memory.
bool EventIsStored(int id) {
  std::u16string name;
  for (char c : std::to_string(id)) name += (char16_t)c;
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, NV_NOTIFICATION_EVENTS_KEY, name.c_str(), &text);
}

class AlertPopup : public ConsoleCommands {
 protected:
  void SetUp() override {
    ConsoleCommands::SetUp();
    AddViews();
    // The alert names its view by type, and this table turns the type into a list index. Here the
    // METAR type leads to the second fixture view.
    g_ViewTypeIndex[NV_VIEW_METAR] = 1;
    g_Shell.notificationOptions = 0;
    // The handlers run without the window having been painted, so the areas they compare points
    // with are set by hand.
    g_Shell.viewArea = kViewArea;
    g_Shell.headingBar = RECT{0, 0, 240, 20};
    // The alert belongs to location 1. Starting on 0 makes it visible whether its action was
    // carried out.
    SetSelectedCity(0);
    OnDoubleTapTimer(listener_);
    id_ = StoreStationAlert();
    dc_ = GetDC(listener_);
  }
  void TearDown() override {
    // The device context belongs to the listener window, so it is given back before the base class
    // destroys that window.
    ReleaseDC(listener_, dc_);
    ResetViewSelections();
    g_ConsoleTouchTargets.Clear();
    g_NotificationEvents.Clear();
    // The table is shared by the whole program, and the view it points to is about to be deleted.
    g_ViewTypeIndex[NV_VIEW_METAR] = -1;
    ConsoleCommands::TearDown();
  }
  static constexpr RECT kViewArea{0, 20, 240, 270};
  int id_ = 0;
  HDC dc_ = nullptr;
};

// The stored alert becomes the popup, drawn to the view's width as a red-framed note, and the
// only touch target: the whole view area, with the event's action and its id for a double tap.
TEST_F(AlertPopup, AStoredAlertShowsThePopupAndItsOneTarget) {
  // A tab's target is put in first, to show that the popup takes it away and does not merely add
  // its own.
  g_ConsoleTouchTargets.AddTarget(RECT{0, 270, 40, 296}, 0, -1, 0, 0, -1, false, false, 0, false,
                                  SharedString());
  ShowAlertPopup(dc_, kViewArea);
  ASSERT_NE(g_Shell.alertPopup.get(), nullptr);
  EXPECT_EQ(g_Shell.alertPopupId, id_);
  // With ScaleX returning its argument unchanged this is 240 - 20 - 10 = 210 pixels.
  EXPECT_EQ(g_Shell.alertPopup->GetWidth(), 240 - ScaleX(20) - ScaleX(10));
  // The height follows from the wrapped text and the font, so only a lower limit can be given.
  EXPECT_GT(g_Shell.alertPopup->GetHeight(), ScaleY(8));
  EXPECT_EQ(GetPixel(g_Shell.alertPopup->GetDC(), 0, 0), RGB(255, 0, 0));
  ASSERT_EQ(g_ConsoleTouchTargets.GetCount(), 1) << "the tab targets are gone under the popup";
  const CTouchTarget* target = g_ConsoleTouchTargets.GetItem(0);
  EXPECT_EQ(target->m_Rect.left, kViewArea.left);
  EXPECT_EQ(target->m_Rect.top, kViewArea.top);
  EXPECT_EQ(target->m_Rect.right, kViewArea.right);
  EXPECT_EQ(target->m_Rect.bottom, kViewArea.bottom);
  // The action comes from the event's stored numbers: 2 is its m_lParam and 1 its m_Key. The view
  // type in m_Number3 is turned into a list index, and the -1 in m_Number4 leaves the view state
  // alone.
  EXPECT_EQ(target->m_nCommand, 2);
  EXPECT_EQ(target->m_nParam1, 1) << "the alert's location";
  EXPECT_EQ(target->m_nParam2, 1) << "the list index of the METAR view";
  EXPECT_EQ(target->m_nParam3, -1);
  EXPECT_EQ(target->m_nParam4, id_) << "the event id as double-tap view state";
  EXPECT_TRUE(target->m_bFirstPass);
  EXPECT_TRUE(target->m_bSecondPass);
  EXPECT_TRUE(target->m_bExtraFlag);

  // Each paint draws the popup afresh; the one before stays as the previous popup.
  TMyHdc* first = g_Shell.alertPopup.get();
  // The alert is still stored, so the second call finds it again. The same object must move to the
  // previous slot, which the pointer comparison shows, and the targets must not pile up.
  ShowAlertPopup(dc_, kViewArea);
  EXPECT_EQ(g_Shell.previousAlertPopup.get(), first);
  EXPECT_NE(g_Shell.alertPopup.get(), nullptr);
  EXPECT_EQ(g_ConsoleTouchTargets.GetCount(), 1);
}

// With a view shown, the first tap only dismisses the popup: the event is deleted, the view and
// location stay; the next paint finds no event and shows nothing.
TEST_F(AlertPopup, TheFirstTapDismissesThePopupAndDeletesTheEvent) {
  ShowAlertPopup(dc_, kViewArea);
  TMyHdc* shown = g_Shell.alertPopup.get();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(EventIsStored(id_));
  // The point lies within the view area, which the popup's target covers. The press takes the
  // popup away, and the lift at the same point must then not carry out the event's action.
  OnStylusDown(listener_, 0, At(100, 150));
  OnStylusUp(listener_, 0, At(100, 150));
  EXPECT_EQ(g_Shell.alertPopup.get(), nullptr);
  EXPECT_EQ(g_Shell.previousAlertPopup.get(), shown);
  // The event has to be gone from the list in memory and from the registry; left in either, it
  // could come back with a later paint or load.
  EXPECT_EQ(g_NotificationEvents.FindEventById(id_), nullptr);
  EXPECT_FALSE(EventIsStored(id_));
  EXPECT_EQ(g_Shell.currentView, 0);
  EXPECT_EQ(GetSelectedCity(false), 0);

  ShowAlertPopup(dc_, kViewArea);
  EXPECT_EQ(g_Shell.alertPopup.get(), nullptr);
  // -1 marks that no popup is shown, so the id of the dismissed event does not linger.
  EXPECT_EQ(g_Shell.alertPopupId, -1);
}

// Without a current view the tap's lift reaches the popup's target, which carries out the
// event's action: its location and the METAR view are selected.
TEST_F(AlertPopup, WithoutAViewTheTapCarriesOutTheEventsAction) {
  ShowAlertPopup(dc_, kViewArea);
  ASSERT_NE(g_Shell.alertPopup.get(), nullptr);
  // -1 is no valid index, so the shell has no current view to which the press could belong.
  g_Shell.currentView = -1;
  OnStylusDown(listener_, 0, At(100, 150));
  EXPECT_EQ(g_Shell.alertPopup.get(), nullptr) << "dismissed at the press";
  // The popup is already gone, but its target stays in the list until the next paint, and that is
  // what the lift finds.
  OnStylusUp(listener_, 0, At(100, 150));
  EXPECT_EQ(GetSelectedCity(false), 1);
  // View 1 is where the table places the METAR type, and location 1 is the alert's own; both
  // differ from the values before the tap.
  EXPECT_EQ(g_Shell.currentView, 1);
  EXPECT_FALSE(EventIsStored(id_));
}

}  // namespace
