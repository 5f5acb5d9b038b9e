// The home-screen item's one worker thread, the panel builder: it loads the option records, the
// location list and the stored weather, waits out the start-up delay, rechecks freshness once a
// minute, starts automatic downloads when they are due and builds the panels the item window
// paints. The window thread never waits for data: it sets request flags and wakes the builder.
#pragma once

#include <functional>

#include "platform/base/types.h"

// The requests the window thread hands the builder are TodayItem().requests (state/).

// Creates the event and the thread (once); true, or false while a builder an unload gave up on
// still runs.
bool StartPanelBuilderThread(HWND item);
// Stops the thread cooperatively (run flag and event, then a bounded wait for its end; then its
// blocking calls are made to fail and it is waited for once more) and forgets it and the event:
// true. False, logged, when it still runs after both waits: it is left to end by itself.
bool StopPanelBuilderThread();
[[nodiscard]] bool IsPanelBuilderRunning();
// Wakes the builder once a panel exists.
void SignalBuilder();
// Wakes it whatever the state (the item's first paint ends the start-up delay this way).
void WakeBuilder();
// A slide's animation runs smoother with the builder below normal priority.
void SetPanelBuilderPriority(bool low);
void RequestRedraw(bool complete);
void RequestTabBarRedraw();

// The builder's own steps, also run by the tests on their thread.
// One pass's requests: a configuration reload (which loads the weather too), else new data; then
// the home location chosen again. What was done:
enum BuilderWork : unsigned { kReloaded = 1, kDataLoaded = 2, kHomeSelected = 4 };
unsigned ServeRequests();
void ReloadConfiguration();
void LoadWeatherData();
// The minute check; true when something changed for the panel.
bool HandleDataStateChange();
// How long the start-up delay still lasts after `elapsed` ms of loading.
[[nodiscard]] DWORD StartupDelayRemaining(DWORD elapsed, DWORD delay);

// The clock the builder reads (UTC time and the tick count); tests drive their own.
struct BuilderClock {
  std::function<void(SYSTEMTIME*)> utcNow;
  std::function<DWORD()> ticks;
};
void SetBuilderClock(const BuilderClock& clock);
// Back to the system's clock and the first-check state.
void ResetBuilderState();
