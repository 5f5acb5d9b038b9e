#include "platform/window/bus_watch.h"

#include "platform/base/verify.h"
#include "platform/window/bus.h"

namespace nvwin {

BusWatch::BusWatch(MsgQueue* q) : q_(q) {
  // The queue's own thread alone waits on it, and only one wait at a time.
  NV_VERIFY(q_->watchFd < 0);
  q_->watchFd = BusWatchBegin();
}

BusWatch::~BusWatch() {
  if (q_->watchFd < 0) return;
  q_->watchFd = -1;
  BusWatchEnd();
}

}  // namespace nvwin
