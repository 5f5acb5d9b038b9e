// The settings program's request to the other programs of the suite to end: an import replaces
// the options and locations they hold, so they close rather than save stale copies.
#pragma once

// Registers the messages when needed and posts "Nimbova Shutdown Now" (wParam and lParam 0) to
// every top-level window of the device.
void BroadcastShutdownNow();
