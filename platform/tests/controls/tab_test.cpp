// Tab strips driven by taps, keys and messages: which notifications the parent gets and in what
// order, a parent that refuses a change, where the tabs lie, and the look at QVGA and VGA.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;

// The parent's side: every WM_NOTIFY code of the strip, and whether it refuses changes.
struct Listener {
  // Held by the hook while it records and by Take while it empties the list, so no code is lost
  // between the two.
  std::mutex lock;
  std::vector<UINT> codes;
  // Read when TCN_SELCHANGING arrives, so a test sets it before the tap or key it is meant for.
  bool refuse = false;

  // Answers each WM_NOTIFY itself and leaves other messages alone by returning false. TRUE as the
  // result of TCN_SELCHANGING keeps the old tab; other codes get FALSE.
  void Attach(ControlHost& host) {
    host.Ui().SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
      if (msg != WM_NOTIFY) return false;
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      std::lock_guard<std::mutex> g(lock);
      // Recorded before the answer is chosen, so a refused TCN_SELCHANGING still shows up in the
      // list.
      codes.push_back(header->code);
      *result = (header->code == TCN_SELCHANGING && refuse) ? TRUE : FALSE;
      return true;
    });
  }
  // Swaps the list out, so each call returns only what was heard since the call before.
  std::vector<UINT> Take() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<UINT> out;
    out.swap(codes);
    return out;
  }
};

// Each insertion must answer the index asked for. The item data is 100 plus the index, so tab 1
// carries the 101 that a later test reads back.
HWND MakeStrip(ControlHost& host, int y, int height) {
  HWND tabs = host.Make(u"SysTabControl32", u"", TCS_BOTTOM, 0, y, 240, height, 9);
  const char16_t* names[] = {u"General", u"Proxy", u"Counters"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    // pszText is not const because the same structure also serves for reading a text back;
    // inserting only reads it.
    item.pszText = const_cast<char16_t*>(names[i]);
    item.lParam = 100 + i;
    EXPECT_EQ(host.Send(tabs, TCM_INSERTITEMW, (WPARAM)i, (LPARAM)&item), i);
  }
  return tabs;
}

// TCM_GETITEMRECT answers in the strip's client coordinates, while a tap needs screen coordinates,
// hence the conversion.
POINT MiddleOf(ControlHost& host, HWND tabs, int index) {
  RECT r{};
  EXPECT_TRUE(host.Send(tabs, TCM_GETITEMRECT, (WPARAM)index, (LPARAM)&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  host.Ui().Run([&] { ClientToScreen(tabs, &p); });
  return p;
}

TEST(Tab, TapsAndKeysChangeTheTabWithThePermissionOfTheParent) {
  ControlHost host;
  Listener listener;
  listener.Attach(host);
  HWND tabs = MakeStrip(host, 280, 21);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(host.Send(tabs, TCM_GETCURSEL, 0, 0), 0) << "the first tab starts selected";
  // NM_CLICK comes last, and comes even when the change was refused. Keys never produce it.
  const std::vector<UINT> change = {TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK};
  const std::vector<UINT> clickOnly = {TCN_SELCHANGING, NM_CLICK};
  const std::vector<UINT> keyChange = {TCN_SELCHANGING, TCN_SELCHANGE};
  // The steps build on each other: the selection runs 0, 2, 2, 2, 1, 1, 2, 2. Moving or removing
  // one changes what the later ones must expect.
  struct Step {
    const char* name;
    bool refuse;
    int tapTab;  // -1: a key instead
    UINT key;
    int selectedAfter;
    std::vector<UINT> heard;
  } steps[] = {
      {"tap on another tab", false, 2, 0, 2, change},
      {"tap on the same tab", false, 2, 0, 2, {NM_CLICK}},
      {"refused tap", true, 0, 0, 2, clickOnly},
      {"left key", false, -1, VK_LEFT, 1, keyChange},
      {"refused key", true, -1, VK_LEFT, 1, {TCN_SELCHANGING}},
      {"right key", false, -1, VK_RIGHT, 2, keyChange},
      {"right key on the last tab", false, -1, VK_RIGHT, 2, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Drops what came before this step, so the comparison below sees this step's notifications
    // alone.
    listener.Take();
    listener.refuse = s.refuse;
    if (s.tapTab >= 0) {
      host.Ui().Tap(MiddleOf(host, tabs, s.tapTab).x, MiddleOf(host, tabs, s.tapTab).y);
      EXPECT_TRUE(host.Ui().Idle());
    } else {
      host.Key(s.key, true);
      host.Key(s.key, false);
    }
    EXPECT_EQ(host.Send(tabs, TCM_GETCURSEL, 0, 0), s.selectedAfter);
    EXPECT_EQ(listener.Take(), s.heard);
  }
  // The program's own change says nothing.
  EXPECT_EQ(host.Send(tabs, TCM_SETCURSEL, 0, 0), 2);
  // TCM_SETCURSEL answers the tab selected before, 2 in the line above. Index 7 does not exist, so
  // it answers -1 and tab 0 stays selected.
  EXPECT_EQ(host.Send(tabs, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(listener.Take(), std::vector<UINT>{});
  EXPECT_EQ(host.Send(tabs, TCM_GETCURSEL, 0, 0), 0);
}

TEST(Tab, ItemsKeepTheirDataAndLieInARowAlongTheBottom) {
  ControlHost host;
  HWND tabs = MakeStrip(host, 250, 40);
  RECT client{};
  GetClientRect(tabs, &client);
  // Starting from an empty rectangle makes the first tab begin at 0; each later one must begin
  // exactly where its neighbour ended, without gap or overlap.
  RECT previous{0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    RECT r{};
    ASSERT_TRUE(host.Send(tabs, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&r));
    EXPECT_EQ(r.left, previous.right);
    EXPECT_GT(r.right, r.left + 20);
    EXPECT_EQ(r.top, client.top) << "bottom tabs hang from the top of their strip";
    TCHITTESTINFO hit{{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0};
    EXPECT_EQ(host.Send(tabs, TCM_HITTEST, 0, (LPARAM)&hit), i);
    EXPECT_EQ(hit.flags, (UINT)TCHT_ONITEM);
    previous = r;
  }
  // The last pixel of the client area, (239, 39) in a strip of 240 by 40, lies beyond the three
  // tabs.
  TCHITTESTINFO miss{{client.right - 1, client.bottom - 1}, 0};
  EXPECT_EQ(host.Send(tabs, TCM_HITTEST, 0, (LPARAM)&miss), -1);
  EXPECT_EQ(miss.flags, (UINT)TCHT_NOWHERE);
  char16_t text[4] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  // The four places include the terminating null, so "Proxy" comes back as "Pro".
  item.cchTextMax = 4;  // a short buffer takes what fits
  ASSERT_TRUE(host.Send(tabs, TCM_GETITEMW, 1, (LPARAM)&item));
  EXPECT_EQ(std::u16string(text), u"Pro");
  EXPECT_EQ(item.lParam, 101);
  // Indexes run from 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(host.Send(tabs, TCM_GETITEMW, 3, (LPARAM)&item));
  host.Send(tabs, TCM_SETCURSEL, 2, 0);
  EXPECT_TRUE(host.Send(tabs, TCM_DELETEITEM, 2, 0));
  EXPECT_EQ(host.Send(tabs, TCM_GETCURSEL, 0, 0), 1) << "deleting the selected last tab selects the one before";
  EXPECT_EQ(host.Send(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  // The answer is the version set before, and none has been set yet.
  EXPECT_EQ(host.Send(tabs, CCM_SETVERSION, 0x20C, 0), 0);
  EXPECT_TRUE(host.Send(tabs, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(host.Send(tabs, TCM_GETCURSEL, 0, 0), -1);
}

// Sizes are given for 96 dots per inch and multiplied by the scale: 96 gives 1, 192 gives 2. The
// VGA screen is chosen before the host is made.
void CheckLook(bool vga) {
  if (vga) ctltest::UseVga();
  ControlHost host;
  HDC screen = GetDC(nullptr);
  const int scale = GetDeviceCaps(screen, LOGPIXELSX) / 96;
  ReleaseDC(nullptr, screen);
  HWND tabs = host.Make(u"SysTabControl32", u"", TCS_BOTTOM, 0, 200 * scale, 240 * scale, 21 * scale, 9);
  const char16_t* names[] = {u"Proxy", u"Threads", u"Counters"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(names[i]);
    host.Send(tabs, TCM_INSERTITEMW, (WPARAM)i, (LPARAM)&item);
  }
  // Tab 1 is selected, which leaves tab 0 to show the unselected look.
  host.Send(tabs, TCM_SETCURSEL, 1, 0);
  EXPECT_TRUE(host.Ui().Idle());
  host.Ui().SaveScreen(vga ? 2 : 1);
  // Taken after Idle, so the strip has been painted with its new selection.
  nvtest::ScreenPixels px;
  RECT selected{}, other{};
  host.Send(tabs, TCM_GETITEMRECT, 1, (LPARAM)&selected);
  host.Send(tabs, TCM_GETITEMRECT, 0, (LPARAM)&other);
  host.Ui().Run([&] {
    // A RECT is passed as its two corner points. The pixels are counted in screen coordinates, so
    // both rectangles must be moved there first.
    MapWindowPoints(tabs, nullptr, (POINT*)&selected, 2);
    MapWindowPoints(tabs, nullptr, (POINT*)&other, 2);
  });
  const int area = (selected.right - selected.left) * (selected.bottom - selected.top);
  // Over half, not all, because the label and any edges take some of the pixels. The unselected
  // tab may have none of this colour.
  EXPECT_GT(px.Count(selected, GetSysColor(COLOR_WINDOW)), area / 2) << "the selected tab joins the page";
  EXPECT_EQ(px.Count(other, GetSysColor(COLOR_WINDOW)), 0);
  EXPECT_GT(px.Count(other, GetSysColor(COLOR_BTNTEXT)), 10 * scale) << "every tab is labelled";
  EXPECT_EQ(selected.bottom - selected.top, 21 * scale) << "the tabs fill the strip";
}

TEST(TabLook, ReadsAtAGlanceOnQvga) { CheckLook(false); }
TEST(TabLook, ReadsAtAGlanceOnVga) { CheckLook(true); }

}  // namespace
