// The slot keeping of the suite's owning pointer lists (see PointerList.h).
#include "core/earthquakes/PointerList.h"

#include <utility>

#include "core/signalling/Verify.h"

CPointerList::ItemArray CPointerList::AllocArray(int n) const {
  if (n < 0) return nullptr;
  return ItemArray(new std::unique_ptr<CListItem>[static_cast<size_t>(n)]);
}

// Zero counts as success without touching the array. The new array is filled completely before it
// replaces the old one, and moving the pointers keeps the addresses of existing items valid.
bool CPointerList::Grow(int n) {
  if (n <= 0) return n == 0;
  ItemArray grown = AllocArray(m_Slots + n);
  for (int i = 0; i < m_Slots; ++i) grown[i] = std::move(m_Items[i]);
  for (int i = m_Slots; i < m_Slots + n; ++i) grown[i] = CreateItem();
  m_Items = std::move(grown);
  m_Slots += n;
  return true;
}

CListItem* CPointerList::GetItem(int index) const {
  if (index < 0 || index >= m_Slots) return nullptr;
  return m_Items[index].get();
}

bool CPointerList::ShrinkToCount() {
  // Spare items stay behind in the old array and are destroyed with it when m_Items is replaced.
  ItemArray exact = AllocArray(m_Used);
  for (int i = 0; i < m_Used; ++i) exact[i] = std::move(m_Items[i]);
  m_Items = std::move(exact);
  m_Slots = m_Used;
  return true;
}

void CPointerList::SwapItems(int a, int b) {
  NV_VERIFY(a >= 0 && a < m_Slots && b >= 0 && b < m_Slots);
  std::swap(m_Items[a], m_Items[b]);
}

void CPointerList::ArrangeItems(const std::vector<int>& order) {
  NV_VERIFY(order.size() == static_cast<size_t>(m_Used));
  // All items are moved out before any goes back, so none is overwritten. With order {2, 0, 1},
  // slot 0 gets the old item 2. An index given twice meets an emptied slot, which the check sees
  // as null.
  std::vector<std::unique_ptr<CListItem>> taken(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    NV_VERIFY(order[i] >= 0 && order[i] < m_Used && m_Items[order[i]]);
    taken[i] = std::move(m_Items[order[i]]);
  }
  for (size_t i = 0; i < taken.size(); ++i) m_Items[i] = std::move(taken[i]);
}

void CPointerList::SetCount(int used) {
  NV_VERIFY(used >= 0 && used <= m_Slots);
  m_Used = used;
}
