// The item of the suite's small owning pointer lists: the list compares, copies, clears and
// checks its items through these four operations without knowing their type.
#pragma once

class CListItem {
 public:
  virtual ~CListItem() = default;

  // Whether other describes the same thing as this item (false for none).
  [[nodiscard]] virtual bool IsSame(const CListItem* other) const = 0;
  // Takes what other holds.
  virtual void CopyFrom(const CListItem* other) = 0;
  virtual void Clear() = 0;
  // An item that must not be kept or shown.
  [[nodiscard]] virtual bool IsInvalid() const = 0;
};
