// The console's tab bar record: the tabs (one per view of the list) and the tab strip's cached
// drawing. It lives from the first paint that shows tabs until a settings toggle, a rebuild of
// the view list, "Nimbova Options Changed" or the exit clean-up deletes it, so that the next
// paint builds it again with the views of that moment.
#pragma once

#include "platform/base/types.h"

class CNVConsoleView;
class TMyHdc;

#define MAX_CONSOLE_TABS 16

class CConsoleTabBar {
 public:
  CConsoleTabBar();
  // Frees the cached strip and forgets the tabs.
  virtual ~CConsoleTabBar();
  CConsoleTabBar(const CConsoleTabBar&) = delete;
  CConsoleTabBar& operator=(const CConsoleTabBar&) = delete;

  // Drops the cached strip (the tabs stay), so that the next paint draws it anew.
  void FreeBitmap();

  // The strip drawn off-screen, or null. Owned.
  TMyHdc* m_pStripCache;
  // The tab number the cache was built for.
  int m_nCacheCurrentTab;
  // The menu square at the left of the strip, in pixels (the tab-bar height before each draw).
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
