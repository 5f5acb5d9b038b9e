// One item of the home screen: its library, loaded and started through its entry point by
// ordinal, the record the host keeps for it, and the window it made in the host's window.
#pragma once

#include <memory>

#include "platform/today/today_item.h"
#include "tools/nvtoday/TodayItemEntry.h"

namespace nvtoday {

class CTodayHostItem {
 public:
  // Loads the entry's library and calls its InitializeCustomItem with the host's window as
  // parent. Null when the library or its entry point is missing or the item made no window (a
  // disabled item makes none); the library is then unloaded again.
  [[nodiscard]] static std::unique_ptr<CTodayHostItem> Load(const TodayItemEntry& entry, HWND host);
  // Destroys the item's window (the item cleans up on WM_DESTROY), then unloads its library.
  ~CTodayHostItem();
  CTodayHostItem(const CTodayHostItem&) = delete;
  CTodayHostItem& operator=(const CTodayHostItem&) = delete;

  [[nodiscard]] HWND Window() const { return record_.hwndCustom; }
  [[nodiscard]] HMODULE Library() const { return record_.hinstDLL; }
  [[nodiscard]] TODAYLISTITEM* Record() { return &record_; }
  // The height the item asked for, in pixels.
  [[nodiscard]] int Height() const { return (int)record_.cyp; }
  // Whether the library offers an options dialog procedure (ordinal 241).
  [[nodiscard]] bool HasOptions() const { return record_.fOptions != FALSE; }

  // Asks the item whether it changed (its height or its look): true when it did.
  [[nodiscard]] bool QueryRefresh();
  // Tells the item to drop what it cached.
  void ClearCache();

 private:
  CTodayHostItem() = default;

  TODAYLISTITEM record_{};
};

}  // namespace nvtoday
