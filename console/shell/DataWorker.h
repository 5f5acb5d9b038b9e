// The console's data worker: one below-normal thread that loads the location list at start,
// then goes round all locations, reloads one whose stored data is newer than what is loaded
// (under the shared data lock) and tells the current view. The window thread never reads the
// registry's weather itself; it steers the worker with request codes.
#pragma once

#include "platform/base/types.h"

class CNotificationEvents;

// Request codes of SignalDataWorker. Reloading the settings loads the option records on the
// calling thread (the window thread, which paints with them) under the list's lock, and then
// has the worker load the location list again.
#define NV_WORKER_RELOAD_SETTINGS (-10)
#define NV_WORKER_RELOAD_IMAGES (-7)
#define NV_WORKER_RELOAD_EARTHQUAKES (-4)
#define NV_WORKER_NEW_ALERTS (-3)

// True when the thread exists already; otherwise whether it could be started.
bool StartDataWorker();
void SignalDataWorker(int code);
// The updater stored the location (its "Nimbova Reload"): the worker loads it first, whatever
// its stamps say; for all locations (-1) it loads each again as its cycle restarts. Any other
// index acts as SignalDataWorker.
void SignalDataStored(int index);
// Counts the worker's loads: a view whose cache was made at an older count is older than the
// data.
[[nodiscard]] unsigned DataGeneration();
// Asks the worker to stop and waits a bounded time for it to leave: it is never ended while it
// holds the shared data lock. A worker that has not left is logged and left to end by itself
// (a later call waits for it again). Returns true.
bool StopDataWorker();
[[nodiscard]] bool IsDataWorkerRunning();

// The console's notification events (alerts).
extern CNotificationEvents g_NotificationEvents;
