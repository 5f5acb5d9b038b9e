#include "today/state/TodayItemState.h"

namespace {

// The clock as a test set it, with its lock.
CGuarded<ItemClock>& Clock() {
  static CGuarded<ItemClock> clock;
  return clock;
}

}  // namespace

CTodayItemState& TodayItem() {
  // Made at the first use and kept until the process ends, as the module's globals were: the
  // host may load the item again, and a restart of the item starts its state over in place.
  static CTodayItemState state;
  return state;
}

void StartRotationTimer() {
  if (HWND item = TodayItem().windows.item) PostMessageW(item, WM_TODAY_ROTATION, 1, 0);
}

void StopRotationTimer() {
  if (HWND item = TodayItem().windows.item) PostMessageW(item, WM_TODAY_ROTATION, 0, 0);
}

void SetItemClock(const ItemClock& clock) {
  *Clock().Lock() = clock;
}

void ItemUtcNow(SYSTEMTIME* now) {
  std::function<void(SYSTEMTIME*)> f = Clock().Lock()->utcNow;
  if (f) f(now);
  else GetSystemTime(now);
}

DWORD ItemTicks() {
  std::function<DWORD()> f = Clock().Lock()->ticks;
  return f ? f() : GetTickCount();
}
