// CGuarded: the value is reached only with its lock held, by one thread at a time; the holder may
// lock it again, and another thread waits until the holder's guard goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "core/signalling/Guarded.h"

namespace {

// The holder locks again (the home-screen item's reload sets the tab labels under the panels'
// lock it already holds); another thread waits for the guard and then sees what it left.
TEST(Guarded, TheHolderMayLockAgainAndAnotherThreadWaitsUntilTheGuardGoes) {
  CGuarded<int> value(1);
  std::optional<CGuarded<int>::Locked> held;
  held.emplace(value);
  EXPECT_EQ(value.WithLocked([](int& v) { return ++v; }), 2) << "the holder locks it again";
  std::atomic<bool> written{false};
  std::thread other([&] {
    value.WithLocked([](int& v) { v *= 10; });
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(written) << "another thread waits while the guard lives";
  **held = 3;
  held.reset();
  other.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(*value.Lock(), 30) << "it goes on from what the holder left";
}

}  // namespace
