// Page ownership of a nested window.
#include "skin/layout/SkinNestedWindow.h"

#include "core/signalling/Verify.h"
#include "skin/layout/SkinLayout.h"

CSkinLayout* CSkinNestedWindow::Page(int index) const {
  NV_VERIFY(index >= 0 && index < PageCount());
  return m_Pages[static_cast<size_t>(index)].get();
}

CSkinLayout* CSkinNestedWindow::AddPage(std::unique_ptr<CSkinLayout> page) {
  NV_VERIFY(page != nullptr);
  m_Pages.push_back(std::move(page));
  return m_Pages.back().get();
}
