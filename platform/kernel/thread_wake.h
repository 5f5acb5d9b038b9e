// A per-thread descriptor that becomes readable when the thread is asked to stop, for the
// layer's blocking calls that wait with poll on host descriptors (sockets, serial ports): they
// poll it beside their own descriptor and so return at once on a stop request. Internal to
// platform/.
#pragma once

namespace nvk {

// The calling thread's wake-up descriptor (an eventfd, made on first use, closed with the
// thread); -1 when none can be made. Pending wake-ups are drained, so a poll started after this
// call sees only new ones.
int DrainedThreadWakeFd();
// Makes the descriptor (an eventfd) readable; fits StopCallbackGuard's callback shape with the
// descriptor passed as its argument.
void SignalWakeFd(int fd);
void WakeFdCallback(void* fdAsPointer);

}  // namespace nvk
