// The pages of a layout's nested windows as the layout sees them: switching a page by window id
// anywhere in the shown pages, and the height the layout needs to show its windows' pages.
#include <algorithm>

#include "core/signalling/AutoLock.h"
#include "skin/layout/SkinLayout.h"

bool CSkinLayout::SelectWindowPage(int id, int index) {
  CAutoLock lock(&m_Lock);
  for (auto& window : m_Windows) {
    if (window->SelectPage(id, index))
      return true;
  }
  return false;
}

int CSkinLayout::GetContentHeight() {
  if (m_ContentHeight >= 0)
    return m_ContentHeight;
  int height = m_Height;
  for (auto& window : m_Windows) {
    height = std::max(height, window->Y() + window->Height());
    for (int page = 0; page < window->PageCount(); ++page)
      height = std::max(height, window->Y() + window->Page(page)->GetContentHeight());
  }
  m_ContentHeight = height;
  return height;
}
