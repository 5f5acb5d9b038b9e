// An owning array of list items that grows in steps: every slot up to the slot count holds a
// constructed item, the first used-count of them are in use. Item kinds derive from it and say
// how an item is made; the list itself keeps the slots and their order.
#pragma once

#include <memory>
#include <vector>

#include "core/earthquakes/ListItem.h"

class CPointerList {
 public:
  CPointerList() = default;
  virtual ~CPointerList() = default;
  CPointerList(const CPointerList&) = delete;
  CPointerList& operator=(const CPointerList&) = delete;

  using ItemArray = std::unique_ptr<std::unique_ptr<CListItem>[]>;

  // A new cleared item of the list's kind.
  [[nodiscard]] virtual std::unique_ptr<CListItem> CreateItem() const = 0;
  // An array of n empty slots; null for a negative n.
  [[nodiscard]] virtual ItemArray AllocArray(int n) const;

  // Adds n slots with new items; false, changing nothing, for a negative n.
  [[nodiscard]] bool Grow(int n);

  int GetCount() const { return m_Used; }
  int GetCapacity() const { return m_Slots; }
  CListItem* GetItem(int index) const;

 protected:
  // Moves the items in use into an array of exactly their number and frees the spare ones.
  [[nodiscard]] bool ShrinkToCount();
  void SwapItems(int a, int b);
  // Slot i takes the item that was at order[i]; order holds every slot in use once.
  void ArrangeItems(const std::vector<int>& order);
  void SetCount(int used);

 private:
  ItemArray m_Items;
  int m_Used = 0;
  int m_Slots = 0;
};
