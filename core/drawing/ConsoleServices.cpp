/*
 * Holds the program-wide settings object and the tab bar's start and end: the bar owns its cached
 * strip and deletes it.
 */
#include "core/drawing/ConsoleServices.h"

#include "core/drawing/MyHdc.h"

CConsoleSettings g_ConsoleSettings;

CConsoleSettings::CConsoleSettings() : m_dwViewSettings(0), m_dwViewSettings2(0) {}

bool CConsoleSettings::TestViewSettings(DWORD mask, int which) const {
  DWORD bits = which == 2 ? m_dwViewSettings2 : m_dwViewSettings;
  // With mask 5, bits 4 alone fail and bits 7 pass; a mask of 0 passes.
  return (bits & mask) == mask;
}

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
  delete m_pStripCache;
  m_pStripCache = nullptr;
}
