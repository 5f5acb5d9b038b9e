// The state lock's mutex knows its owner: only the thread holding it sees it held, through
// std::unique_lock and a condition variable's wait alike.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/owned_mutex.h"
#include "platform/testing/testing.h"

namespace {

TEST(OwnedMutex, OnlyTheHoldingThreadSeesItHeld) {
  nvk::OwnedMutex m;
  EXPECT_FALSE(m.HeldByThisThread());
  {
    std::lock_guard<nvk::OwnedMutex> lk(m);
    EXPECT_TRUE(m.HeldByThisThread());
    bool otherSees = true;
    bool otherGot = true;
    std::thread([&] {
      otherSees = m.HeldByThisThread();
      otherGot = m.try_lock();
    }).join();
    EXPECT_FALSE(otherSees);
    EXPECT_FALSE(otherGot);
  }
  EXPECT_FALSE(m.HeldByThisThread());
  ASSERT_TRUE(m.try_lock());
  EXPECT_TRUE(m.HeldByThisThread());
  m.unlock();
}

// A wait lets go of the lock while it sleeps and takes it back on waking: the owner follows.
TEST(OwnedMutex, AConditionWaitGivesUpOwnershipWhileItSleeps) {
  nvk::OwnedMutex m;
  std::condition_variable_any cv;
  bool ready = false;
  bool heldWhileWaiting = true;
  std::unique_lock<nvk::OwnedMutex> lk(m);
  std::thread other([&] {
    std::lock_guard<nvk::OwnedMutex> g(m);
    heldWhileWaiting = !m.HeldByThisThread();  // the other thread now owns it
    ready = true;
    cv.notify_one();
  });
  cv.wait(lk, [&] { return ready; });
  EXPECT_TRUE(m.HeldByThisThread());
  EXPECT_FALSE(heldWhileWaiting);
  lk.unlock();
  other.join();
  EXPECT_FALSE(m.HeldByThisThread());
}

}  // namespace
