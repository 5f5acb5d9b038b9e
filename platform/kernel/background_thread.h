// The threads the layer starts on its own: the message bus's reader, the named events' watcher
// and the watcher of started programs' ends. In a program they live as long as the program. A
// shared library of the suite that other programs load carries a copy of the layer of its own,
// and its unload takes away the code these threads run: so each is started here, with a
// descriptor that wakes it, and the library's unload stops and joins every one of them.
#pragma once

#include <functional>

namespace nvk {

// A loop of the layer. It waits on its own descriptors and on stopFd, and returns soon after
// stopFd turns readable.
using BackgroundLoop = std::function<void(int stopFd)>;

// Runs loop on a thread of its own; false when no thread or stop descriptor could be made.
bool StartBackgroundThread(BackgroundLoop loop);

// Wakes every background thread and waits until each has returned. For the unload of a library
// that carries its own copy of the layer: what the threads served is not used afterwards.
void StopBackgroundThreads();

// Waits until fd (when not -1) is readable or timeoutMs (-1: none) has passed: true when the
// loop should go on (fd readable, or the time passed), false once stopFd is readable or the wait
// itself fails.
bool WaitReadableOrStopped(int fd, int stopFd, int timeoutMs = -1);

}  // namespace nvk
