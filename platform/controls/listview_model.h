// What a list view holds, apart from how it shows it: its columns, and its items with their
// sub-item texts, item data, image and state bits. Indexes are checked here once, so that every
// message of the control can answer a bad index with a failure instead of touching memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/listview.h"

namespace nvctl {

struct ListviewColumn {
  int fmt = LVCFMT_LEFT;
  int width = 0;
  int subItem = 0;
  std::u16string text;
};

struct ListviewItem {
  std::vector<std::u16string> texts;  // by sub-item
  LPARAM data = 0;
  int image = 0;
  UINT state = 0;
  int indent = 0;
  uint64_t id = 0;  // the control's own tag, to find the item again after a sort
  // Its texts are asked of the parent when needed (inserted with LPSTR_TEXTCALLBACK), so that
  // a long list fills without making a text no one looks at.
  bool textsAsked = false;
};

class ListviewModel {
 public:
  [[nodiscard]] int Count() const { return (int)items_.size(); }
  [[nodiscard]] bool Valid(int item) const { return item >= 0 && item < Count(); }
  [[nodiscard]] ListviewItem& Item(int item) { return items_[(size_t)item]; }
  [[nodiscard]] const ListviewItem& Item(int item) const { return items_[(size_t)item]; }
  [[nodiscard]] const std::u16string& Text(int item, int subItem) const;
  void SetText(int item, int subItem, const char16_t* text);
  // Inserts before the index (at the end when beyond it); returns where it went.
  int Insert(int at, ListviewItem item);
  void Erase(int item);
  void Clear() { items_.clear(); }

  [[nodiscard]] int ColumnCount() const { return (int)columns_.size(); }
  [[nodiscard]] bool ValidColumn(int column) const { return column >= 0 && column < ColumnCount(); }
  [[nodiscard]] ListviewColumn& Column(int column) { return columns_[(size_t)column]; }
  [[nodiscard]] const ListviewColumn& Column(int column) const { return columns_[(size_t)column]; }
  int InsertColumn(int at, ListviewColumn column);
  void EraseColumn(int column) { columns_.erase(columns_.begin() + column); }
  [[nodiscard]] int ColumnLeft(int column) const;
  [[nodiscard]] int ColumnsWidth() const { return ColumnLeft(ColumnCount()); }

  // Orders the items with the program's compare function. A merge sort: every item is moved,
  // never lost or doubled, whatever the function answers (also when its answers contradict one
  // another), and items it calls equal keep their order.
  void Sort(PFNLVCOMPARE compare, LPARAM sortParam);

 private:
  std::vector<ListviewItem> items_;
  std::vector<ListviewColumn> columns_;
};

}  // namespace nvctl
