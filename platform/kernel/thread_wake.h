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
// The same descriptor without draining it, for a wait that tests its state after it has polled
// anyway (a wake-up left from before only costs it one more test).
int ThreadWakeFd();
// Makes the descriptor (an eventfd) readable; fits StopCallbackGuard's callback shape with the
// descriptor passed as its argument.
void SignalWakeFd(int fd);
// Takes the wake-ups a poll saw on the descriptor, so that the next poll waits for new ones.
void ClearWakeFd(int fd);
void WakeFdCallback(void* fdAsPointer);

}  // namespace nvk
