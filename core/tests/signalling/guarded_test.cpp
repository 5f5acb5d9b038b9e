// CGuarded: the value is reached only with its lock held, by one thread at a time; the holder may
// lock it again, another thread waits until the holder's guard goes, and writers through both ways
// in never interleave.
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

struct Tally {
  // Two fields changed apart: a reader without the lock could see one step ahead of the other.
  long count = 0;
  long mirror = 0;
};

TEST(Guarded, WritersThroughWithLockedAndLockNeverInterleave) {
  CGuarded<Tally> tally;
  constexpr int kSteps = 20000;
  bool torn = false;
  std::thread viaCall([&] {
    for (int i = 0; i < kSteps; ++i) {
      tally.WithLocked([](Tally& t) {
        ++t.count;
        ++t.mirror;
      });
    }
  });
  std::thread viaGuard([&] {
    for (int i = 0; i < kSteps; ++i) {
      auto t = tally.Lock();
      ++t->count;
      ++t->mirror;
    }
  });
  std::thread reader([&] {
    for (int i = 0; i < kSteps; ++i) {
      if (tally.WithLocked([](const Tally& t) { return t.count != t.mirror; })) torn = true;
    }
  });
  viaCall.join();
  viaGuard.join();
  reader.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(tally.Lock()->count, 2L * kSteps);
}

TEST(Guarded, TwoGuardsInOneExpressionOfOneThread) {
  CGuarded<Tally> tally;
  tally.Lock()->count = tally.Lock()->mirror + 5;
  EXPECT_EQ(tally.WithLocked([](const Tally& t) { return t.count; }), 5L);
}

}  // namespace
