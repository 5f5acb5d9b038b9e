// The mutex behind the kernel objects' state lock, which also guards the windows. It knows which
// thread holds it, so that the places that must never run under the lock (a call into a window
// procedure, which may wait on kernel objects or send messages) can check that they do not.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace nvk {

// A std::mutex (lock, unlock, try_lock: usable with std::lock_guard, std::unique_lock and
// std::condition_variable_any) that records its owner.
class OwnedMutex {
 public:
  void lock() {
    m_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
  }
  // Only the owner writes its own id, so a thread reads its own id here exactly while it holds
  // the lock, whatever other threads do.
  [[nodiscard]] bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::mutex m_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace nvk
