// The tab bar record's life: every field 0 at first, the cached strip freed with the record.
#include "console/tabbar/ConsoleTabBar.h"

#include "core/drawing/MyHdc.h"

CConsoleTabBar::CConsoleTabBar()
    : m_pStripCache(nullptr),
      m_nCacheCurrentTab(0),
      m_nLeftMargin(0),
      m_nFirstTab(0),
      m_nTabCount(0),
      m_nLastDrawnScroll(0),
      m_nScroll(0),
      m_pViews{},
      m_nTabWidths{},
      m_dwCacheAvailableTabs(0) {}

CConsoleTabBar::~CConsoleTabBar() {
  FreeBitmap();
  m_nTabCount = 0;
}

void CConsoleTabBar::FreeBitmap() {
  delete m_pStripCache;
  m_pStripCache = nullptr;
}
