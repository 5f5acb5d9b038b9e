// What the console's tab strip needs of the console itself: the console's view settings, the
// tab bar record that holds the strip's cache, and the view interface each tab stands for. The
// console program builds its full settings record, tab bar and views on these.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CWeatherForecast;
class TMyHdc;

// The console's display and behaviour bits (SLViewSettings) that the tab strip reads.
#define SLVIEW_TAB_LABELS_BELOW 0x00000001u  // labels under the icons, double-width icon cells
#define SLVIEW_TAB_LABELS 0x40000000u        // view titles written in the tab bar

// The console's settings record (its view settings).
class CConsoleSettings {
 public:
  CConsoleSettings();

  // True when every bit of the mask is set in SLViewSettings2 (which = 2) or in SLViewSettings
  // (any other which).
  bool TestViewSettings(DWORD mask, int which) const;

  // "SLViewSettings" and "SLViewSettings2".
  DWORD m_dwViewSettings;
  DWORD m_dwViewSettings2;
};

// The console's settings.
extern CConsoleSettings g_ConsoleSettings;

// One of the console's views, as far as its tab goes.
class CNVConsoleView {
 public:
  virtual ~CNVConsoleView() = default;
  // Whether the view's tab is shown for the location.
  virtual bool IsAvailable(CWeatherForecast* location) = 0;
  // The view's tab label.
  virtual void GetTitle(SharedString& title) = 0;
  // A resource number of the graphics library for the view's tab icon, when it has one.
  virtual bool GetIconIndex(int& resource) = 0;
  // The view's tab image name (such as "Forecast_tab") or an image file's full path, when it
  // has one.
  virtual bool GetTabImageName(SharedString& name) = 0;
};

#define MAX_CONSOLE_TABS 16

// The console's tab bar: its tabs and the strip's cached drawing. A new record has every
// field 0.
class CConsoleTabBar {
 public:
  CConsoleTabBar();
  // Frees the cached strip.
  virtual ~CConsoleTabBar();
  CConsoleTabBar(const CConsoleTabBar&) = delete;
  CConsoleTabBar& operator=(const CConsoleTabBar&) = delete;

  // The strip drawn off-screen, or null.
  TMyHdc* m_pStripCache;
  // The tab number the cache was built for.
  int m_nCacheCurrentTab;
  // A fixed area at the left of the strip, in pixels.
  int m_nLeftMargin;
  // The tab number of the first tab (tab numbers are first tab + index).
  int m_nFirstTab;
  int m_nTabCount;
  int m_nLastDrawnScroll;
  int m_nScroll;
  CNVConsoleView* m_pViews[MAX_CONSOLE_TABS];
  // Measured tab widths; 0 until measured.
  int m_nTabWidths[MAX_CONSOLE_TABS];
  // The tabs (bit per index) that were available when the cache was built.
  DWORD m_dwCacheAvailableTabs;
};
