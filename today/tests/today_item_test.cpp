// The item's entry points and lifecycle in this process, with a window of the test as the
// host's: a switched-off item makes nothing; a started one has its window, its hidden window and
// its builder, forwards the suite's broadcasts only once a panel exists, and leaves nothing
// running after WM_DESTROY or a restart.
#include "today/item/TodayItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "core/log/DebugLog.h"
#include "core/signalling/Signalling.h"
#include "platform/testing/ui_thread.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "skin/layout/SkinLayout.h"
#include "today/item/ItemWindowState.h"
#include "today/list/TodayLocationList.h"
#include "today/menus/TodayCommands.h"
#include "today/menus/TodayMenus.h"
#include "today/state/TodayItemState.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

int CountWindowsOfClass(const char16_t* name) {
  struct Search {
    const char16_t* name;
    int count;
  } search{name, 0};
  EnumWindows(
      [](HWND hwnd, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        WCHAR cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::u16string(cls) == s->name) ++s->count;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.count;
}

class TodayItem : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetItemState();
    AddLocation(1, u"AAA");
    PutDword(u"TodayStartupDelay", 5000);
    ui_ = std::make_unique<nvtest::UiThread>();
    record_.fEnabled = TRUE;
  }
  void TearDown() override {
    if (item_) ui_->Run([&] { DestroyWindow(item_); });
    ui_.reset();
    ResetItemState();
  }
  void Start() {
    ui_->Run([&] { item_ = InitializeCustomItem(&record_, ui_->Main()); });
    ASSERT_NE(item_, nullptr);
  }
  // Places the item as the host does and waits until its first panel exists.
  bool ShowUntilPanel() {
    ui_->Run([&] {
      MoveWindow(item_, 0, 0, 240, 90, TRUE);
      UpdateWindow(item_);
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (HasCachedPanel()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  LRESULT SendToHidden(UINT msg) {
    LRESULT r = 0;
    ui_->Run([&] { r = SendMessageW(::TodayItem().windows.topLevel, msg, 0, 0); });
    return r;
  }

  std::unique_ptr<nvtest::UiThread> ui_;
  TODAYLISTITEM record_{};
  HWND item_ = nullptr;
};

TEST_F(TodayItem, ASwitchedOffItemMakesNoWindowNoThreadAndNoHiddenWindow) {
  record_.fEnabled = FALSE;
  HWND made = reinterpret_cast<HWND>(1);
  ui_->Run([&] { made = InitializeCustomItem(&record_, ui_->Main()); });
  EXPECT_EQ(made, nullptr);
  EXPECT_FALSE(IsPanelBuilderRunning());
  EXPECT_EQ(CountWindowsOfClass(u"NimbovaTopLevelWindowClass"), 0);
}

TEST_F(TodayItem, StartsItsWindowsAndBuilderAndStopsThemOnDestroy) {
  Start();
  EXPECT_EQ(GetParent(item_), ui_->Main());
  EXPECT_TRUE(IsPanelBuilderRunning());
  EXPECT_EQ(CountWindowsOfClass(u"NimbovaTopLevelWindowClass"), 1);
  LRESULT answer = 0;
  ui_->Run([&] { answer = SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE, (WPARAM)&record_, 0); });
  EXPECT_TRUE(answer) << "a new item has a height to tell";
  EXPECT_EQ((int)record_.cyp, ::TodayItem().view.height.load());
  ui_->Run([&] { answer = SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE, (WPARAM)&record_, 0); });
  EXPECT_FALSE(answer) << "only once";

  ui_->Run([&] { DestroyWindow(item_); });
  item_ = nullptr;
  EXPECT_FALSE(IsPanelBuilderRunning());
  EXPECT_EQ(CountWindowsOfClass(u"NimbovaTopLevelWindowClass"), 0);

  // Once more, with the classes still registered from the first time.
  Start();
  EXPECT_TRUE(IsPanelBuilderRunning());
}

TEST_F(TodayItem, BroadcastsReachTheItemOnlyOnceAPanelExistsAndOnlyTheEight) {
  Start();
  RegisterWindowMessages();
  SendToHidden(m_NV_Msg_OptionsChanged);
  EXPECT_FALSE(::TodayItem().requests.reloadConfiguration) << "before the first panel the broadcast is dropped";
  ASSERT_TRUE(ShowUntilPanel());
  // The builder would serve the request at once; without it the request stays to be seen.
  (void)StopPanelBuilderThread();
  ::TodayItem().requests.reloadConfiguration = false;
  SendToHidden(m_NV_Msg_OptionsChanged);
  EXPECT_TRUE(::TodayItem().requests.reloadConfiguration);
  SendToHidden(m_NV_Msg_ShutdownNow);
  EXPECT_TRUE(HasCachedPanel()) << "not one of the eight: the panels stay";
}

TEST_F(TodayItem, ARestartLeavesOneBuilderAndOneHiddenWindow) {
  Start();
  ASSERT_TRUE(ShowUntilPanel());
  // Asked on the window thread before it runs on: the new builder cannot finish a panel before
  // this thread has fetched its background, so the answer is the restart's, not the race's.
  bool cachedAfterRestart = true;
  ui_->Run([&] {
    RestartItem();
    cachedAfterRestart = HasCachedPanel();
  });
  EXPECT_TRUE(IsPanelBuilderRunning());
  EXPECT_FALSE(cachedAfterRestart);
  EXPECT_EQ(CountWindowsOfClass(u"NimbovaTopLevelWindowClass"), 1);
  ASSERT_TRUE(ShowUntilPanel()) << "the new builder builds again";
}

// A builder caught in a call that nothing can end (here the clock it reads, held by the test):
// the unload waits a bounded time, says so in the item's log and goes on; once that builder has
// ended, a new item starts a builder of its own again.
TEST_F(TodayItem, AnUnloadGivesUpOnABuilderThatNeverLeavesAndSaysSo) {
  PutDword(u"Debug", 1);
  std::atomic<bool> trap{false};
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  SetBuilderClock(BuilderClock{[&](SYSTEMTIME* t) {
                                 if (trap.exchange(false)) {
                                   inside.set_value();
                                   released.wait();
                                 }
                                 GetSystemTime(t);
                               },
                               [] { return GetTickCount(); }});
  Start();
  ASSERT_TRUE(ShowUntilPanel());
  trap = true;
  RequestRedraw(true);
  ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the builder never read its clock again";
  ui_->Run([&] { DestroyWindow(item_); });
  item_ = nullptr;
  EXPECT_TRUE(IsPanelBuilderRunning()) << "the builder is still caught";
  // The log's writer writes what is queued as it stops (the next line starts it again).
  DebugLog().StopWriter();
  std::ifstream in(std::filesystem::path(nvtest::DeviceRoot()) / "fs" / "NV_Today.txt");
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The log is UTF-16: its English lines read as ASCII without the zero bytes.
  std::string log = bytes.str();
  std::erase(log, '\0');
  EXPECT_NE(log.find("StopPanelBuilderThread - gave up waiting for the builder"), std::string::npos) << log;
  release.set_value();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (IsPanelBuilderRunning() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(IsPanelBuilderRunning()) << "the builder ends by itself once let go";
  Start();
  EXPECT_TRUE(IsPanelBuilderRunning());
  EXPECT_TRUE(ShowUntilPanel()) << "a new item builds again once the old builder has ended";
  SetBuilderClock(BuilderClock{});
}

// The window thread's reads and swaps of the options and the skin while the builder reloads them
// again and again: the minute's turn, skins chosen in the menu, taps on locations. The item ends
// with the skin chosen last and builds panels; a build with the thread checker shows no race.
TEST_F(TodayItem, ReloadsBesideMinuteTurnsSkinChoicesAndTapsLeaveOneConsistentSkin) {
  AddLocation(2, u"BBB");
  const std::string skins = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47001/";
  std::filesystem::create_directories(skins);
  std::ofstream(skins + "Alpha.nvc") << ";TEXT\nAlpha\n0,0,100,20,LV\nTahoma, 12, BOLD, 0-0-255\n\n";
  std::ofstream(skins + "Beta.nvc") << ";TEXT\nBeta\n0,0,100,20,LV\nTahoma, 12, BOLD, 255-0-0\n\n";
  std::atomic<int> minute{0};
  SetItemClock(ItemClock{[&](SYSTEMTIME* t) {
                           *t = SYSTEMTIME{2026, 12, 5, 18, 10, (WORD)(minute.load() % 60), 0, 0};
                         },
                         [] { return GetTickCount(); }});
  Start();
  ASSERT_TRUE(ShowUntilPanel());
  RegisterWindowMessages();
  for (int round = 0; round < 40; ++round) {
    ui_->Run([&] {
      SendMessageW(::TodayItem().windows.topLevel, m_NV_Msg_OptionsChanged, 0, 0);
      ++minute;
      CheckClockTick();
      (void)today::OnCommand(today::kCmdSkinFirst + (UINT)(round % 2), 0, false);
      (void)today::SelectLocation(round % 2);
      CheckClockTick();
    });
  }
  // The last choice, on the item (no location has a skin of its own).
  SharedString chosen;
  (void)today::ScanSkins(nullptr, 1, &chosen);
  ASSERT_FALSE(chosen.IsEmpty());
  const std::u16string last = chosen.GetText();
  std::u16string stored;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &stored));
  EXPECT_EQ(stored, last);
  ui_->Run([&] { SendMessageW(::TodayItem().windows.topLevel, m_NV_Msg_OptionsChanged, 0, 0); });
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::TodayItem().requests.reloadConfiguration && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(::TodayItem().options.Lock()->SkinLayout()->GetName(), last);
  EXPECT_TRUE(ShowUntilPanel());
  SetItemClock(ItemClock{});
}

// The window thread's menus read the shared option records (the GPS word) and its toggle writes
// one, while the builder reloads them again and again on "Nimbova Options Changed": each is
// reached under the options' lock, so a build with the thread checker shows no race; every toggle
// is kept, so an even number of them leaves the stored word as it was.
TEST_F(TodayItem, ReloadsBesideMenusThatReadAndToggleTheSharedRecords) {
  AddLocation(2, u"BBB");
  Start();
  ASSERT_TRUE(ShowUntilPanel());
  RegisterWindowMessages();
  DWORD before = 0;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", &before);
  for (int round = 0; round < 40; ++round) {
    ui_->Run([&] {
      SendMessageW(::TodayItem().windows.topLevel, m_NV_Msg_OptionsChanged, 0, 0);
      if (HMENU menu = today::BuildPopupMenu()) DestroyMenu(menu);
      (void)today::OnCommand(today::kCmdGpsOption, 0, false);
    });
  }
  DWORD after = 0;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"GPSOptions", &after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(ShowUntilPanel());
}

}  // namespace
