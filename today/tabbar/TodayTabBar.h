// CTodayTabBar: the home-screen item's strip of location tabs, one per enabled location (at most
// 16), each labelled with the location's name and able to carry its local time (an analog face
// or a digital time) and a small weather icon. The strip is kept as a bitmap and rendered again
// only when something in it changed (its dirty mark), so the builder's passes stay cheap.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/MyHdc.h"
#include "core/drawing/SkinServices.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "today/list/TodayLocationList.h"
#include "today/tabbar/TodayTabColours.h"

class CTodayTabBar {
 public:
  static constexpr int kMaxTabs = 16;

  CTodayTabBar();
  virtual ~CTodayTabBar();
  CTodayTabBar(const CTodayTabBar&) = delete;
  CTodayTabBar& operator=(const CTodayTabBar&) = delete;

  // Deletes both strips and forgets every measured width; the next render draws afresh.
  void FreeBitmaps();
  // No tabs any more.
  void Reset();
  // Appends a tab labelled " text "; false when 16 tabs exist.
  [[nodiscard]] bool AddTab(const std::u16string& text, int location);
  // The tabs of the location list's labels, from none (after a reload of the list).
  void SetTabs(const std::vector<today::TabLabel>& labels);
  // Renders a new strip over the panel's pixels under tabBar when the location, the rectangle
  // or anything marked dirty asks for it; takes the location list lock. With the user's own font
  // colour, colours->text becomes that colour (the rest of the panel uses it too).
  void Render(HDC panel, const RECT& client, const RECT& tabBar, int location, bool selected,
              const SkinTextStyle& tabStyle, const SkinTextStyle& clockStyle, int fillOpacity,
              DWORD fillColour, TodayTabColours* colours);
  // Copies the strip into the bitmap at the rectangle; marks the strip dirty when it is stale.
  void Draw(HDC dc, const RECT& tabBar, int location);
  // The location of the tab under x, y; false above or below the bar or beside every tab. A
  // point on the border of two tabs belongs to the left one.
  [[nodiscard]] bool HitTest(const RECT& tabBar, int x, int y, int* location) const;
  // One tab's width, unless already known; needs a strip and a selected font.
  void MeasureTab(HDC strip, HFONT labelFont, int tab, const SkinTextStyle& tabStyle,
                  const SkinTextStyle& clockStyle);

  void MarkDirty() { m_Dirty = true; }
  [[nodiscard]] bool IsDirty() const { return m_Dirty; }
  [[nodiscard]] int Count() const { return m_Count; }
  [[nodiscard]] int Width(int tab) const { return m_Widths[(size_t)tab]; }
  [[nodiscard]] int Scroll() const { return m_Scroll; }
  [[nodiscard]] int DrawnLocation() const { return m_DrawnLocation; }
  [[nodiscard]] const std::u16string& Label(int tab) const { return m_Labels[(size_t)tab]; }
  [[nodiscard]] HDC StripDc() const { return m_Strip ? m_Strip->GetDC() : nullptr; }

  // Lays measured tabs out in a strip: tabs short of the strip are widened a pixel at a time
  // until they fill it (no scroll); otherwise the scroll that brings the selected tab (-1: none)
  // into the left half without running past the strip's end. The strip always begins with a
  // whole tab, beside the status icon: where the end of the strip would cut the first tab shown,
  // the strip scrolls on to the start of the next one. *total follows the widths.
  [[nodiscard]] static int ArrangeTabs(int* widths, int count, int* total, int stripWidth, int selectedTab);

  // The UTC clock the tab clocks read; tests set a fixed time (empty: the device's clock).
  static void SetClock(std::function<void(SYSTEMTIME*)> utcNow);
  static void Now(SYSTEMTIME* utc);

 private:
  struct TabPaint;
  // The start of the first tab at or after the scroll, at most that of the selected tab.
  [[nodiscard]] static int StartOfTabFrom(const int* widths, int count, int scroll, int selectedTab);
  void DrawTab(const TabPaint& paint, int tab, int x);
  void DrawTabIcon(HDC dc, RECT* inner, int location, bool analog) const;
  void ForgetWidths();

  std::unique_ptr<TMyHdc> m_Strip;
  std::unique_ptr<TMyHdc> m_PreviousStrip;
  int m_DrawnLocation = -1;
  int m_FirstTab = 0;
  int m_Count = 0;
  int m_Scroll = 0;
  int m_TotalWidth = 0;
  int m_OriginX = 0;
  int m_OriginY = 0;
  int m_FontKey = 0;
  bool m_Dirty = true;
  std::array<std::u16string, kMaxTabs> m_Labels;
  std::array<int, kMaxTabs> m_Locations{};
  std::array<int, kMaxTabs> m_Widths{};
};
