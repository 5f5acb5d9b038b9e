// The home-screen host with stand-in items: loading by ordinal in the registry's order, the
// heights the items ask for, the periodic refresh, selection with the keys and by a tap, the
// colours and background it gives its items, and the unloading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/window/input.h"
#include "tools/nvtoday/TodayHost.h"
#include "tools/nvtoday/TodayWatermark.h"
#include "tools/nvtoday/tests/fixtures/fixture_item.h"

namespace {

using nvtoday::CTodayHost;

// Writes one item's subkey with the three values that ReadTodayItems looks up. A failed ASSERT_EQ
// leaves this helper only, not the calling test.
void RegisterItem(const std::u16string& name, const std::u16string& library, DWORD enabled, DWORD order) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(nvtoday::kTodayItemsKey) + u"\\" + name;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: a path of 18 characters gives (18 + 1) * 2 =
  // 38.
  RegSetValueExW(key, u"DLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                 (DWORD)((library.size() + 1) * sizeof(char16_t)));
  RegSetValueExW(key, u"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);
  RegSetValueExW(key, u"Order", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order), sizeof order);
  RegCloseKey(key);
}

// Asks a loaded copy of the fixture library for its state through an export found by name; null
// when the library has no such export.
FixtureItemState* StateOf(HMODULE library) {
  auto of = reinterpret_cast<PFNFIXTUREITEMSTATE>(
      reinterpret_cast<void*>(GetProcAddressW(library, u"FixtureItemStateOf")));
  return of ? of() : nullptr;
}

// Two items (30 and 50 pixels high; the lower one registered first but ordered second), one
// switched off and one whose library does not exist.
class TodayHost : public ::testing::Test {
 protected:
  // Installs one built library under three names, so that each loads as a module with its own
  // state. The list is written before Create, which loads the items. Missing40 has the lowest
  // order, so finding Top30 at index 0 also shows that a failed load leaves no gap.
  void SetUp() override {
    std::string fixture = nvtest::BuildDir() + "/lib/nv_today_fixture_item.dll";
    for (const char16_t* file : {u"\\windows\\itemA.dll", u"\\windows\\itemB.dll", u"\\windows\\itemC.dll"}) {
      ASSERT_TRUE(nvtest::InstallIntoDevice(fixture, file));
    }
    RegisterItem(u"Below50", u"\\windows\\itemB.dll", 1, 2);
    RegisterItem(u"Top30", u"\\windows\\itemA.dll", 1, 1);
    RegisterItem(u"Off20", u"\\windows\\itemC.dll", 0, 3);
    RegisterItem(u"Missing40", u"\\windows\\none.dll", 1, 0);
    ui_ = std::make_unique<nvtest::UiThread>();
    // A window belongs to the thread that creates it, so the host is made on the UI thread and
    // later calls that touch its windows go there too.
    ui_->Run([&] { ASSERT_TRUE(host_.Create(nullptr)); });
    // Four are registered and two remain: Off20 makes no window and Missing40 has no library.
    ASSERT_EQ(host_.ItemCount(), 2u);
    top_ = StateOf(host_.Item(0).Library());
    below_ = StateOf(host_.Item(1).Library());
    ASSERT_TRUE(top_ && below_);
  }
  void TearDown() override {
    // The window has to be destroyed on its own thread, before that thread ends. A test that
    // destroyed it already leaves Window() null.
    if (host_.Window()) ui_->Run([&] { DestroyWindow(host_.Window()); });
    ui_.reset();
  }
  // Gives an item's rectangle in the host's client coordinates, which is what the layout is
  // expressed in; MapWindowPoints treats the rectangle as two points.
  RECT PlaceOf(HWND item) {
    RECT r{};
    ui_->Run([&] {
      GetWindowRect(item, &r);
      MapWindowPoints(nullptr, host_.Window(), reinterpret_cast<POINT*>(&r), 2);
    });
    return r;
  }
  // Swaps the recorded messages out, so each call returns only what came since the previous one.
  // It runs on the UI thread, where the items receive their messages.
  std::vector<std::pair<UINT, WPARAM>> Take(FixtureItemState* s) {
    std::vector<std::pair<UINT, WPARAM>> got;
    ui_->Run([&] { got.swap(s->messages); });
    return got;
  }
  // SendMessageW returns once the host has handled the key, so a test can check the selection
  // right afterwards.
  void Key(UINT vk) {
    ui_->Run([&] { SendMessageW(host_.Window(), WM_KEYDOWN, vk, 0); });
  }

  std::unique_ptr<nvtest::UiThread> ui_;
  CTodayHost host_;
  FixtureItemState* top_ = nullptr;
  FixtureItemState* below_ = nullptr;
};

using Messages = std::vector<std::pair<UINT, WPARAM>>;

TEST_F(TodayHost, LoadsTheEnabledItemsByOrdinalInTheirOrderAtTheHeightsTheyAsk) {
  EXPECT_TRUE(host_.Item(0).HasOptions()) << "ordinal 241 is found";
  EXPECT_EQ(host_.Item(0).Height(), 30);
  EXPECT_EQ(host_.Item(1).Height(), 50);
  EXPECT_NE(top_, below_) << "two files, two loaded libraries";
  EXPECT_EQ(top_->instance, host_.Item(0).Library()) << "the item is given its library's handle";
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT a = PlaceOf(top_->window), b = PlaceOf(below_->window);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.bottom, 30);
  EXPECT_EQ(a.right - a.left, work.right - work.left);
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.bottom, 80);
  // The switched-off item made no window and its library was let go again.
  HMODULE off = LoadLibraryW(u"\\windows\\itemC.dll");
  // This load is the test's own reference and is paired with the FreeLibrary below.
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(StateOf(off)->window, nullptr);
  EXPECT_TRUE(FreeLibrary(off));
}

TEST_F(TodayHost, TheRefreshAsksEachItemAndLaysThemOutAgainWhenOneGrows) {
  // Drops what was recorded during loading, so that the comparison sees the refresh round alone.
  Take(top_);
  ui_->Run([&] { host_.Refresh(); });
  // The exact list proves a single query; its wParam is the address of the item's own record.
  EXPECT_EQ(Take(top_), (Messages{{WM_TODAYCUSTOM_QUERYREFRESHCACHE, (WPARAM)host_.Item(0).Record()}}));
  EXPECT_EQ(PlaceOf(below_->window).top, 30) << "nothing changed";

  // Only the item knows its new height at this point. The host learns of it in the next round,
  // which moves the lower item from 30 to 44.
  ui_->Run([&] { top_->height = 44; });
  ui_->Run([&] { host_.Refresh(); });
  EXPECT_EQ(host_.Item(0).Height(), 44);
  EXPECT_EQ(PlaceOf(top_->window).bottom, 44);
  EXPECT_EQ(PlaceOf(below_->window).top, 44);
}

TEST_F(TodayHost, ATurnedScreenLaysTheItemsOutAtTheNewWidthAtOnce) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const LONG oldWidth = work.right - work.left;
  ASSERT_EQ(PlaceOf(below_->window).right - PlaceOf(below_->window).left, oldWidth);
  // The device turns: width and height swap, as the device tool announces them.
  nvtest::SetDeviceDword(u"ScreenWidth", 320);
  nvtest::SetDeviceDword(u"ScreenHeight", 240);
  ui_->Run([] { nvwin::ScreenSettingsChanged(); });
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Guards the test itself: with an unchanged width the loop below would prove nothing.
  ASSERT_NE(work.right - work.left, oldWidth);
  // No periodic refresh in between: the items follow the host's own new size.
  for (HWND item : {top_->window, below_->window}) {
    RECT r = PlaceOf(item);
    EXPECT_EQ(r.right - r.left, work.right - work.left);
  }
  EXPECT_EQ(PlaceOf(below_->window).top, 30) << "the heights and the order are kept";
}

TEST_F(TodayHost, TheKeysMoveTheSelectionAndTheSelectedItemSeesNavigationAndAction) {
  // Both records are emptied first, because each later comparison expects the complete list of
  // messages for one step.
  Take(top_);
  Take(below_);
  Key(VK_DOWN);  // nothing selected: the first item that takes it
  EXPECT_EQ(host_.Selected(), 0);
  EXPECT_EQ(Take(top_), (Messages{{WM_TODAYCUSTOM_RECEIVEDSELECTION, VK_DOWN}}));

  Key(VK_RIGHT);  // the item uses it and keeps the selection
  Key(VK_RETURN);
  EXPECT_EQ(host_.Selected(), 0);
  EXPECT_EQ(Take(top_), (Messages{{WM_TODAYCUSTOM_USERNAVIGATION, VK_RIGHT}, {WM_TODAYCUSTOM_ACTION, VK_RETURN}}));

  Key(VK_DOWN);  // the item does not use it: the selection moves on
  EXPECT_EQ(host_.Selected(), 1);
  EXPECT_EQ(Take(top_), (Messages{{WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN}, {WM_TODAYCUSTOM_LOSTSELECTION, 0}}));
  EXPECT_EQ(Take(below_), (Messages{{WM_TODAYCUSTOM_RECEIVEDSELECTION, VK_DOWN}}));

  Key(VK_DOWN);  // no item further down: the selection stays
  EXPECT_EQ(host_.Selected(), 1);

  // With the upper item refusing, the key finds no taker above, so the selection stays at 1.
  ui_->Run([&] { top_->takesSelection = false; });
  Key(VK_UP);  // an item that refuses is passed over
  EXPECT_EQ(host_.Selected(), 1);
  // The last message shows that the item was really offered the selection and was not just
  // skipped.
  Messages seen = Take(top_);
  EXPECT_EQ(seen.back(), (std::pair<UINT, WPARAM>{WM_TODAYCUSTOM_RECEIVEDSELECTION, VK_UP}));
}

TEST_F(TodayHost, AnItemThatTakesTheSelectionByATapTakesItFromTheOther) {
  Key(VK_DOWN);
  Take(top_);
  Take(below_);
  // The tap goes to the item's window and not to the host, so the selection can change only if the
  // item reports it.
  ui_->Run([&] { SendMessageW(below_->window, WM_LBUTTONDOWN, 0, 0); });
  EXPECT_EQ(host_.Selected(), 1);
  EXPECT_EQ(Take(top_), (Messages{{WM_TODAYCUSTOM_LOSTSELECTION, 0}}));
  EXPECT_TRUE(Take(below_).empty()) << "the item that tells the host needs no RECEIVEDSELECTION";
}

TEST_F(TodayHost, ItemsPaintTheHostsBackgroundAndAskItsColours) {
  // Forces a pending paint now; the two steps after it let the UI thread finish its work before
  // the recorded colours are read.
  ui_->Run([&] { UpdateWindow(below_->window); });
  ASSERT_TRUE(ui_->Idle());
  ui_->Run([] {});
  EXPECT_EQ(below_->textColour, RGB(0, 0, 0));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The lower item starts right below the 30 pixels of the upper one, so its background must have
  // the colour of host row 30.
  COLORREF expected = nvtoday::CTodayWatermark::ColourAt(30, work.bottom - work.top);
  EXPECT_EQ(below_->watermarkPixel, expected) << "the background where the item lies, not the top's";
  // Makes sure the gradient varies at all; on a flat background the check above would pass
  // wherever the item lay.
  EXPECT_NE(expected, nvtoday::CTodayWatermark::ColourAt(work.bottom - work.top - 1, work.bottom - work.top));
}

TEST_F(TodayHost, DestroyingTheHostClearsDestroysAndUnloadsEveryItem) {
  // The handle is copied first, since the host holds no items once its window is gone.
  HMODULE a = host_.Item(0).Library();
  // The notes are passed through an environment variable, which outlives the item libraries; it is
  // cleared so that only this destruction shows up.
  unsetenv("NV_FIXTURE_ITEM_NOTES");
  ui_->Run([&] { DestroyWindow(host_.Window()); });
  const char* notes = getenv("NV_FIXTURE_ITEM_NOTES");
  EXPECT_STREQ(notes ? notes : "", "clear clear destroy destroy") << "both caches cleared before the windows go";
  EXPECT_EQ(host_.ItemCount(), 0u);
  EXPECT_EQ(host_.Window(), nullptr);
  // An error left from an earlier call must not pass for the one expected below.
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(a, u"FixtureItemStateOf"), nullptr) << "the library is unloaded";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(TodayHost, AReloadRequestUnloadsEveryItemAndLoadsThoseListedNow) {
  // As an installer does: the suite's item loses its library, another item is switched on, and
  // the request is posted to the home screen found by its class.
  HKEY key = nullptr;
  std::u16string top = std::u16string(nvtoday::kTodayItemsKey) + u"\\Top30";
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, top.c_str(), 0, 0, &key), ERROR_SUCCESS);
  // The key stays but names no library any more, which is enough for ReadTodayItems to leave the
  // item out.
  ASSERT_EQ(RegDeleteValueW(key, u"DLL"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Overwrites the existing key: only the enabled value changes, from 0 to 1.
  RegisterItem(u"Off20", u"\\windows\\itemC.dll", 1, 3);
  HWND host = FindWindowW(CTodayHost::kClassName, nullptr);
  ASSERT_EQ(host, host_.Window());
  unsetenv("NV_FIXTURE_ITEM_NOTES");
  // The message is posted, so the test must wait for the UI thread to go idle before it looks at
  // the result.
  ASSERT_TRUE(PostMessageW(host, WM_SETTINGCHANGE, CTodayHost::kReloadRequest, 0));
  ASSERT_TRUE(ui_->Idle());
  const char* notes = getenv("NV_FIXTURE_ITEM_NOTES");
  EXPECT_STREQ(notes ? notes : "", "clear clear destroy destroy") << "both items went before the new list loaded";
  ASSERT_EQ(host_.ItemCount(), 2u);
  // Top30 has dropped out, so Below50 with order 2 leads and Off20 with order 3 follows it,
  // starting at row 50.
  EXPECT_EQ(host_.Item(0).Height(), 50) << "the item ordered second is first now";
  // The state is looked up afresh, because top_ and below_ were obtained from libraries that the
  // reload let go.
  FixtureItemState* added = StateOf(host_.Item(1).Library());
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added->window, nullptr) << "the item switched on has its window";
  EXPECT_EQ(PlaceOf(added->window).top, 50);
}

}  // namespace
