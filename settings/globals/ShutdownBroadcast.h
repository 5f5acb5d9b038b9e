// The settings program's request to the other programs of the suite to end: an import replaces
// the options and locations they hold, so they close rather than save stale copies.
#pragma once

// Registers the messages when needed and posts "Nimbova Shutdown Now" (wParam and lParam 0) to
// every top-level window of the device. The program's own main window gets it too; it is counted
// as the program's own until TakeOwnShutdownBroadcast hands it back.
void BroadcastShutdownNow();
// True (and one fewer counted) when a "Nimbova Shutdown Now" that arrived at the main window is
// one the program sent itself: an import tells the others to quit, never the program itself.
[[nodiscard]] bool TakeOwnShutdownBroadcast();
