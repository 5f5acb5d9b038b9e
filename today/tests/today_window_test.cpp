// The item window in this process, with a window of the test as the home screen: taps that open
// the console (seen by the command line the stand-in console records), swipes and keys that move
// the selection, the rotation and busy timers driven by the test, the suite's broadcasts and the
// host's colours.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "core/tests/support/forecast_testutil.h"
#include "core/notifications/NotificationEvent.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/update/AutomaticUpdate.h"
#include "platform/kernel/process.h"
#include "platform/testing/peers/peers.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/testing/ui_thread.h"
#include "platform/window/input.h"
#include "skin/host/SkinHomeScreen.h"
#include "skin/layout/SkinLayout.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/ItemWindowState.h"
#include "today/item/TodayItem.h"
#include "today/menus/TodayMenus.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/statusicon/UpdateStatusIcon.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

const char16_t kStartedEvent[] = u"nimbova skin test program started";
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What the stand-in program recorded: its path and its command line.
std::pair<std::u16string, std::u16string> ReadStarted() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/started.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  size_t newline = text.find(u'\n');
  if (newline == std::u16string::npos) return {text, u""};
  return {text.substr(0, newline), text.substr(newline + 1)};
}

// The updater's log (UTF-16), as text for a failure's message.
std::string UpdaterLog() {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_upd.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : '?';
  return text;
}

// Waits for every updater but the one given to end: the item's first load starts the icon
// search, whose end (asked to quit by a manual download) tells the others "Update Finished".
void WaitForOtherUpdaters(DWORD mine) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  std::vector<HANDLE> others;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (std::u16string(entry.szExeFile) != u"nvupdater.exe" || entry.th32ProcessID == mine) continue;
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) others.push_back(process);
  }
  CloseToolhelp32Snapshot(snapshot);
  for (HANDLE process : others) {
    EXPECT_EQ(WaitForSingleObject(process, 20000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(process);
  }
}

SYSTEMTIME At(int minute, int second) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 6;
  t.wDay = 15;
  t.wHour = 10;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  return t;
}

class ItemWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetItemState();
    AddLocation(1, u"AAA");
    AddLocation(2, u"BBB");
    AddLocation(3, u"CCC");
    // Stored weather, so that the panels show the skin rather than the no-data page.
    for (const char16_t* code : {u"AAA", u"BBB", u"CCC"}) forecasttest::WriteForecast(code, 51.5, 0.1, 0.0f, 3, 6, false);
    PutDword(u"TodayStartupDelay", 5000);
    // The tests hold the clock: the pen's ticks and the UTC time.
    SetItemClock(ItemClock{[this](SYSTEMTIME* now) { *now = utc_; }, [this] { return ticks_.load(); }});
    ui_ = std::make_unique<nvtest::UiThread>();
    record_.fEnabled = TRUE;
  }
  void TearDown() override {
    if (item_) ui_->Run([&] { DestroyWindow(item_); });
    ui_.reset();
    SetItemClock(ItemClock{});
    ResetItemState();
  }
  void UseSkin(const std::string& text) {
    std::u16string path = MakeSkin("item.nvc");
    std::ofstream(nvtest::DeviceRoot() + "/fs/skins/item.nvc") << text;
    PutText(NV_REGISTRY_KEY, u"SkinFilename", path);
  }
  // Starts the item, places it as the host does and waits for its first panel.
  void Show() {
    ui_->Run([&] {
      item_ = InitializeCustomItem(&record_, ui_->Main());
      MoveWindow(item_, 0, 0, 240, 120, TRUE);
      UpdateWindow(item_);
    });
    ASSERT_NE(item_, nullptr);
    ASSERT_TRUE(WaitForPanelOf(0));
  }
  // Waits until the shown panel is the location's and no slide is under way.
  bool WaitForPanelOf(int location) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      bool done = false;
      ui_->Run([&] {
        const CTodayItemState& item = TodayItem();
        done = HasCachedPanel() && PanelBuiltFor() == location && !item.requests.redraw && !item.window.animating &&
               item.window.overlaysShown;
      });
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  POINT ScreenPoint(POINT client) {
    ui_->Run([&] { ClientToScreen(item_, &client); });
    return client;
  }
  // The middle of the first target with the action, in the item's client area.
  POINT TargetOf(int action) {
    POINT at{-1, -1};
    ui_->Run([&] {
      auto targets = TodayItem().touch.Lock();
      for (int i = 0; i < targets->GetCount(); ++i) {
        const CTouchTarget* t = targets->GetItem(i);
        if (t->m_nCommand != action) continue;
        at = POINT{(t->m_Rect.left + t->m_Rect.right) / 2, (t->m_Rect.top + t->m_Rect.bottom) / 2};
        break;
      }
    });
    return at;
  }
  void Tap(POINT client) {
    POINT s = ScreenPoint(client);
    ui_->Tap(s.x, s.y);
    ASSERT_TRUE(ui_->Idle());
    // The thread may look idle while it watches the pen for a tap-and-hold; a task queued behind
    // the release runs only once the release has been handled.
    ui_->Run([] {});
  }
  // A stroke from one client point to another; `held` ms pass on the item's clock in between.
  void Stroke(POINT from, POINT to, DWORD held) {
    POINT a = ScreenPoint(from), b = ScreenPoint(to);
    nvwin::InjectStylus(nvwin::StylusAction::Down, a);
    nvwin::InjectStylus(nvwin::StylusAction::Move, b);
    ASSERT_TRUE(ui_->Idle());
    ticks_ += held;
    nvwin::InjectStylus(nvwin::StylusAction::Up, b);
  }
  int Selected() {
    int selected = -1;
    ui_->Run([&] { selected = GetCurrentSelectedCity(); });
    return selected;
  }
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    LRESULT r = 0;
    ui_->Run([&] { r = SendMessageW(item_, msg, wParam, lParam); });
    return r;
  }
  int BusyPhase() {
    int phase = 0;
    ui_->Run([&] { phase = TodayItem().view.busyPhase; });
    return phase;
  }
  ItemWindowState Window() {
    ItemWindowState copy;
    ui_->Run([&] { copy = TodayItem().window; });
    return copy;
  }

  std::unique_ptr<nvtest::UiThread> ui_;
  TODAYLISTITEM record_{};
  HWND item_ = nullptr;
  SYSTEMTIME utc_ = At(0, 0);
  std::atomic<DWORD> ticks_{1000};
};

TEST_F(ItemWindow, ATapOnThePanelOpensTheConsoleAtTheShownLocation) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder", kInstall + u"\\Skyloom.exe"));
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, kStartedEvent);
  Show();
  Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT);
  ASSERT_TRUE(WaitForPanelOf(1));
  POINT panel = TargetOf(2);
  ASSERT_GE(panel.x, 0) << "the panel is one target";
  Tap(panel);
  ASSERT_EQ(WaitForSingleObject(started, 20000), (DWORD)WAIT_OBJECT_0);
  auto [program, arguments] = ReadStarted();
  EXPECT_EQ(Narrow(program), Narrow(kInstall + u"\\Skyloom.exe"));
  EXPECT_EQ(Narrow(arguments), "1 0 0") << "location, view, view state";
  CloseHandle(started);
}

TEST_F(ItemWindow, ATapOnATabSelectsItsLocationAndTheMenusConsoleOpensAtIt) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder", kInstall + u"\\Skyloom.exe"));
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, kStartedEvent);
  Show();
  // The last tab, found along the middle of the tab bar.
  POINT tab{-1, -1};
  ui_->Run([&] {
    const int y = TodayItem().options.Lock()->GetTabBarHeight() / 2;
    for (int x = 0; x < 240 && tab.x < 0; ++x) {
      int location = -1;
      if (TabBarHit(POINT{x, y}, &location) && location == 2) tab = POINT{x + 2, y};
    }
  });
  ASSERT_GE(tab.x, 0) << "no tab for the third location";
  Tap(tab);
  ASSERT_TRUE(WaitForPanelOf(2));
  EXPECT_EQ(Selected(), 2);
  // The menu's console command starts the console at the location the tab chose.
  Send(WM_COMMAND, today::kCmdOpenConsole);
  ASSERT_EQ(WaitForSingleObject(started, 20000), (DWORD)WAIT_OBJECT_0);
  auto [program, arguments] = ReadStarted();
  EXPECT_EQ(Narrow(program), Narrow(kInstall + u"\\Skyloom.exe"));
  EXPECT_EQ(Narrow(arguments), "2");
  CloseHandle(started);
}

TEST_F(ItemWindow, SwipesMoveToTheNextOrPreviousLocation) {
  Show();
  const POINT mid{120, 60};
  struct Case {
    const char* what;
    int dx, dy;
    DWORD held;
    int step;  // +1 next, -1 previous, 0 none
    bool slides;
  } cases[] = {
      {"25 px left within 300 ms: next, with a slide", -25, 0, 300, +1, true},
      {"the same after 600 ms: nothing", -25, 0, 600, 0, false},
      {"21 right, 21 down: previous without a slide", 21, 21, 0, -1, false},
      {"25 left, 10 down (ratio 2.5): horizontal, next", -25, 10, 0, +1, true},
      {"25 left, 15 down: diagonal, next; a zero step stops at once", -25, 15, 0, +1, false},
      {"25 px right: previous", 25, 0, 0, -1, true},
      {"25 px up: vertical, next", 0, -25, 0, +1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int before = Selected();
    Stroke(mid, POINT{mid.x + c.dx, mid.y + c.dy}, c.held);
    bool slid = false;
    ui_->Run([&] {
      const CTodayItemState& item = TodayItem();
      slid = item.window.animating || item.window.slideTimer || item.view.slideOffsetX != 0;
    });
    int expected = (before + c.step + 3) % 3;
    EXPECT_EQ(Selected(), expected);
    if (c.slides) {
      EXPECT_TRUE(slid);
    }
    ASSERT_TRUE(WaitForPanelOf(expected)) << "the slide ends on the new panel";
    ui_->Run([&] {
      EXPECT_EQ(TodayItem().view.slideOffsetX, 0);
      EXPECT_EQ(TodayItem().view.slideOffsetY, 0);
    });
  }
}

TEST_F(ItemWindow, TheHostsKeysMoveTheSelectionAndTheFocus) {
  UseSkin(";TOUCH\n0,0,40,20\nnothing.nvc\n\n;TOUCH\n50,0,40,20\nnothing.nvc\n\n");
  Show();
  // Left into an unselected item selects it and steps back (round to the last location).
  EXPECT_FALSE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_LEFT));
  EXPECT_TRUE(TodayItem().view.selected);
  EXPECT_EQ(Selected(), 2);
  EXPECT_FALSE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT));
  EXPECT_EQ(Selected(), 0);
  EXPECT_FALSE(Send(WM_TODAYCUSTOM_USERNAVIGATION, 0x70)) << "another key is not the item's";

  // Down into the item from above focuses its first object, then the next, then leaves.
  Send(WM_TODAYCUSTOM_LOSTSELECTION);
  EXPECT_TRUE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN));
  const int first = TodayItem().view.focusedObject;
  EXPECT_GE(first, 0);
  EXPECT_TRUE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN));
  EXPECT_GT(TodayItem().view.focusedObject, first);
  EXPECT_FALSE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN)) << "the host takes the selection on";
  EXPECT_EQ(TodayItem().view.focusedObject, -1);
  // Up from outside comes to the last object.
  Send(WM_TODAYCUSTOM_LOSTSELECTION);
  EXPECT_TRUE(Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_UP));
  EXPECT_GT(TodayItem().view.focusedObject, first);
}

TEST_F(ItemWindow, RotationStepsOnlyWhileItsTimerRunsAndATapOnTheRotateButtonToggles) {
  UseSkin(";ROTATE\n0,0,30,30\n\n");
  Show();
  EXPECT_EQ(Send(WM_TIMER, kRotationTimer), 1) << "no rotation timer runs yet";
  EXPECT_EQ(Selected(), 0);
  // The suite's rotation command reaches the item through its hidden window.
  RegisterWindowMessages();
  ui_->Run([&] { SendMessageW(TodayItem().windows.topLevel, m_NV_Msg_LocationRotationCommand, 0, 0); });
  EXPECT_TRUE(Window().rotationTimer);
  EXPECT_EQ(Send(WM_TIMER, kRotationTimer), 0);
  EXPECT_EQ(Selected(), 1);
  ui_->Run([&] { SendMessageW(TodayItem().windows.topLevel, m_NV_Msg_LocationRotationCommand, 1, 0); });
  EXPECT_FALSE(Window().rotationTimer);

  ASSERT_TRUE(WaitForPanelOf(1));
  POINT rotate = TargetOf(12);
  ASSERT_GE(rotate.x, 0) << "the rotate button is a target";
  Tap(rotate);
  EXPECT_TRUE(Window().rotationTimer) << "a tap starts the rotation";
  Tap(rotate);
  EXPECT_FALSE(Window().rotationTimer) << "the next stops it";
}

TEST_F(ItemWindow, AForcedRotationInTheSkinStartsTheRotation) {
  UseSkin(";ROTATE-START FORCE\n0,0,30,30\n\n");
  Show();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Window().rotationTimer && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Window().rotationTimer);
}

TEST_F(ItemWindow, TheBusyStateEndsFiveMinutesAfterTheLastUpdatingEvenWithoutAnEnd) {
  Show();
  RegisterWindowMessages();
  // An updater at work that has stopped telling its stages.
  CNamedEventMarker updater(NV_UPDATER_DOWNLOAD_MARKER, true);
  Send(m_NV_Msg_Updating, 0);
  EXPECT_EQ(BusyPhase(), 1);
  EXPECT_TRUE(Window().busyTimer);
  utc_ = At(4, 0);
  Send(WM_TIMER, kBusyTimer);
  EXPECT_EQ(BusyPhase(), 2) << "still blinking after four minutes";
  utc_ = At(5, 1);
  ui_->ClearLog();
  Send(WM_TIMER, kBusyTimer);
  EXPECT_EQ(BusyPhase(), 0);
  EXPECT_FALSE(Window().busyTimer);
  ASSERT_TRUE(ui_->Idle());
  EXPECT_EQ(ui_->Logged(m_NV_Msg_UpdateFinished).size(), 1u) << "the item tells the others itself";

  // The host's periodic question ends it too, at the next change of the minute.
  Send(m_NV_Msg_Updating, 0);
  TODAYLISTITEM record{};
  Send(WM_TODAYCUSTOM_QUERYREFRESHCACHE, (WPARAM)&record);
  utc_ = At(11, 0);
  Send(WM_TODAYCUSTOM_QUERYREFRESHCACHE, (WPARAM)&record);
  EXPECT_EQ(BusyPhase(), 0);
}

// The real updater, started as the item starts it and stopped at its first connection check by a
// loopback server that holds the answer, is killed (SIGKILL): it sends no "Update Finished", and
// its marker goes with it. The item's busy timer ends the busy state within its next ticks, so
// that neither "The weather is being updated" nor a held-off automatic update outlives it.
TEST_F(ItemWindow, AKilledUpdaterEndsTheBusyStateAndHoldsNoAutomaticUpdateOff) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nvupdater.exe", kInstall + u"\\nvupdater.exe"));
  const std::string pages = peers::TempDir() + "/pages";
  std::filesystem::create_directories(pages);
  // The server holds answers of pages asked with a query (see http_server.py).
  std::ofstream(pages + "/check@held") << "hold: 0\n1";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, pages));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::u16string check(base.begin(), base.end());
  for (const char16_t* page : {u"ConnectionCheckPage1", u"ConnectionCheckPage2", u"ConnectionCheckPage3",
                               u"ConnectionCheckPage4"})
    PutText(NV_REGISTRY_KEY, page, check + u"/check?held=1");
  PutDword(u"WebProxyAutomaticSelection", 0);
  PutDword(u"Debug", 1);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"Network", u"connected"));
  // No automatic download of the item's own: the one updater is the test's. The default update
  // type with both automatic kinds switched off.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType", 0x3FA303EF));
  auto ask = [&](const std::string& page) { return peers::AskHttpServer(base + page); };

  Show();
  RegisterWindowMessages();
  const std::u16string updaterPath = kInstall + u"\\nvupdater.exe";
  std::u16string line = u"/manualdownload";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(updaterPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // Killed (SIGKILL) by the test, or at its end whatever happened.
  auto kill = [&pi] {
    if (!pi.hProcess) return;
    TerminateProcess(pi.hProcess, 9);
    (void)WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    pi = PROCESS_INFORMATION{};
  };
  struct Guard {
    std::function<void()> end;
    ~Guard() { end(); }
  } guard{kill};
  ASSERT_EQ(ask("/holds/began/1"), "ok") << "the updater never asked for its check page\n" << UpdaterLog();
  ASSERT_TRUE(IsUpdaterAtWork());
  ASSERT_NO_FATAL_FAILURE(WaitForOtherUpdaters(pi.dwProcessId));
  ASSERT_TRUE(ui_->Idle());
  // What the program that started it tells the others.
  Send(m_NV_Msg_UpdateProcessHasBeenStarted);
  Send(m_NV_Msg_Updating, 0);
  Send(WM_TIMER, kBusyTimer);
  EXPECT_NE(BusyPhase(), 0) << "busy while the updater works";
  EXPECT_TRUE(IsUpdatePending());

  kill();
  ASSERT_FALSE(IsUpdaterAtWork());
  EXPECT_EQ(ask("/release"), "released");
  // The item's own one-second timer, not the test, ends it.
  bool pending = true;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pending && std::chrono::steady_clock::now() < end) {
    ui_->Run([&] { pending = IsUpdatePending(); });
    if (pending) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(pending) << "automatic updates held off by a dead updater";
  EXPECT_EQ(BusyPhase(), 0);
  EXPECT_FALSE(Window().busyTimer);
  EXPECT_FALSE(Window().watchingUpdater);
  server.Stop();
}

// A started updater that never takes its marker (it ended at once, or never ran) is given a
// moment and no more.
TEST_F(ItemWindow, AStartedUpdaterThatNeverShowsItselfEndsTheBusyStateAfterAMoment) {
  Show();
  RegisterWindowMessages();
  Send(m_NV_Msg_UpdateProcessHasBeenStarted);
  EXPECT_TRUE(IsUpdatePending());
  EXPECT_TRUE(Window().busyTimer);
  utc_ = At(0, 10);
  Send(WM_TIMER, kBusyTimer);
  EXPECT_TRUE(IsUpdatePending()) << "ten seconds to take its marker";
  utc_ = At(0, 30);
  Send(WM_TIMER, kBusyTimer);
  EXPECT_FALSE(IsUpdatePending());
  EXPECT_FALSE(Window().busyTimer);
}

TEST_F(ItemWindow, AReloadOfAnotherEnabledLocationIsLeftAlone) {
  Show();
  RegisterWindowMessages();
  // The builder would serve each request at once; without it the request stays to be seen.
  (void)StopPanelBuilderThread();
  struct Case {
    WPARAM location;
    bool reloads;
  } cases[] = {{(WPARAM)-1, true}, {1, false}, {0, true}, {7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.location);
    TodayItem().requests.newData = false;
    Send(m_NV_Msg_Reload, c.location);
    EXPECT_EQ(TodayItem().requests.newData.load(), c.reloads);
  }
}

TEST_F(ItemWindow, AReloadRepaintsTheShownLocation) {
  Show();
  RegisterWindowMessages();
  Send(WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT);
  ASSERT_TRUE(WaitForPanelOf(1));
  ui_->Run([&] { SendMessageW(TodayItem().windows.topLevel, m_NV_Msg_Reload, 1, 0); });
  // The builder serves the reload and builds the shown location's panel again.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (TodayItem().requests.newData && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(TodayItem().requests.newData) << "the builder served the reload";
  ASSERT_TRUE(WaitForPanelOf(1));
  EXPECT_EQ(Selected(), 1);
}

TEST_F(ItemWindow, ATapOnTheAlertOverlayOnlyRemovesItsEventAndTheNextTapActsAgain) {
  // Overlays on the item rather than the shell's bubbles.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", 0x1000E));
  CNotificationEvent event;
  event.m_Id = 5;
  event.m_Kind = NV_EVENT_KIND_ALERT;
  event.m_Title.Set(u"Storm");
  event.m_Text.Set(u"Gale warning for the coast");
  event.m_EventTime = At(0, 0);
  event.m_EventTime.wYear = 2020;  // well in the past
  ASSERT_TRUE(event.Save());
  UseSkin(";ROTATE\n0,0,30,30\n\n");
  Show();
  ASSERT_EQ(ShownAlertEventId(), 5);
  Tap(POINT{15, 60});
  EXPECT_EQ(ShownAlertEventId(), -1);
  CNotificationEvent stored;
  EXPECT_FALSE(stored.Load(5)) << "the event is gone from the store";
  EXPECT_FALSE(Window().rotationTimer) << "the tap only dismissed the overlay";
  ASSERT_TRUE(WaitForPanelOf(0));
  Tap(TargetOf(12));
  EXPECT_TRUE(Window().rotationTimer) << "the next tap acts";
}

TEST_F(ItemWindow, EqualHighlightColoursFromTheHostGiveTheDefaultHighlight) {
  ui_->SetHook([](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != TODAYM_GETCOLOR) return false;
    *result = wParam == TODAYCOLOR_TEXT ? RGB(10, 20, 30) : RGB(200, 200, 200);
    return true;
  });
  Show();
  ItemWindowState w = Window();
  EXPECT_TRUE(w.defaultHighlightUsed);
  EXPECT_EQ(w.highlightColour, RGB(0, 0, 156));
  EXPECT_EQ(TodayItem().view.textColour.load(), RGB(10, 20, 30));
}

}  // namespace
