// For the length of one wait of a thread on its message queue, makes the thread one that other
// programs wake directly: its wait polls the bus's wait socket and takes the records itself, so
// no other thread of this program hands them over (bus.cpp tells how the senders choose).
// Internal to the area.
#pragma once

#include "platform/window/window_internal.h"

namespace nvwin {

class BusWatch {
 public:
  // q is the calling thread's own queue; the watch ends before the thread runs anything else.
  explicit BusWatch(MsgQueue* q);
  ~BusWatch();
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

 private:
  MsgQueue* q_;
};

}  // namespace nvwin
