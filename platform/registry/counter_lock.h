// The change counter's lock: a writer takes it once it holds the store's write lock, and keeps
// it until its counter is even again, past its commit, so that no other change can commit while
// a reader could still take the counter of before it for current. Writers queue for the store's
// write lock, as before; this one is only ever held for a moment. Released by the system when
// its holder dies.
#pragma once

#include "platform/registry/change_counter.h"

namespace nvreg {

class CounterLock {
 public:
  explicit CounterLock(const ChangeCounter& counter);
  ~CounterLock();
  CounterLock(const CounterLock&) = delete;
  CounterLock& operator=(const CounterLock&) = delete;
  [[nodiscard]] bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace nvreg
