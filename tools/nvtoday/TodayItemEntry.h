// The home screen's list of items as the registry holds it: one key per item under HKLM
// "Software\Microsoft\Today\Items", with the item library's device path ("DLL"), whether it is
// switched on ("Enabled") and its place from the top ("Order").
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvtoday {

inline constexpr char16_t kTodayItemsKey[] = u"Software\\Microsoft\\Today\\Items";

struct TodayItemEntry {
  std::u16string name;  // the item's key
  std::u16string library;
  bool enabled = false;
  DWORD order = 0;
};

// The items that name a library, by Order (then by name, so that equal orders stay stable).
// Disabled items are in the list: the host passes their flag on, as the items expect.
[[nodiscard]] std::vector<TodayItemEntry> ReadTodayItems();

}  // namespace nvtoday
