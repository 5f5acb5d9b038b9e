// The list view's items and columns, and its sort, which must survive a compare function that
// does not order consistently (the suite's compare functions read records that may change
// meanwhile).
#include "platform/controls/listview_model.h"

#include <algorithm>
#include <numeric>

namespace nvctl {

const std::u16string& ListviewModel::Text(int item, int subItem) const {
  static const std::u16string none;
  const auto& texts = items_[(size_t)item].texts;
  return subItem >= 0 && (size_t)subItem < texts.size() ? texts[(size_t)subItem] : none;
}

void ListviewModel::SetText(int item, int subItem, const char16_t* text) {
  if (subItem < 0) return;
  auto& texts = items_[(size_t)item].texts;
  if ((size_t)subItem >= texts.size()) texts.resize((size_t)subItem + 1);
  texts[(size_t)subItem] = text ? text : u"";
}

int ListviewModel::Insert(int at, ListviewItem item) {
  if (at < 0 || at > Count()) at = Count();
  items_.insert(items_.begin() + at, std::move(item));
  return at;
}

void ListviewModel::Erase(int item) { items_.erase(items_.begin() + item); }

int ListviewModel::InsertColumn(int at, ListviewColumn column) {
  if (at < 0 || at > ColumnCount()) at = ColumnCount();
  columns_.insert(columns_.begin() + at, std::move(column));
  return at;
}

int ListviewModel::ColumnLeft(int column) const {
  int x = 0;
  for (int i = 0; i < column && i < ColumnCount(); ++i) x += std::max(0, columns_[(size_t)i].width);
  return x;
}

void ListviewModel::Sort(PFNLVCOMPARE compare, LPARAM sortParam) {
  const size_t n = items_.size();
  if (!compare || n < 2) return;
  // Bottom-up merge of an index order: each pass reads every index once and writes it once.
  std::vector<size_t> order(n), next(n);
  std::iota(order.begin(), order.end(), 0);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) {
        const bool takeRight = compare(items_[order[b]].data, items_[order[a]].data, sortParam) < 0;
        next[out++] = takeRight ? order[b++] : order[a++];
      }
      while (a < mid) next[out++] = order[a++];
      while (b < hi) next[out++] = order[b++];
    }
    order.swap(next);
  }
  std::vector<ListviewItem> sorted;
  sorted.reserve(n);
  for (size_t i : order) sorted.push_back(std::move(items_[i]));
  items_.swap(sorted);
}

}  // namespace nvctl
