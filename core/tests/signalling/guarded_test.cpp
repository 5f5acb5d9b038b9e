// CGuarded: state reached by several threads through With and through the guard object stays
// consistent, and the recursive variant lets one expression take the lock twice.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/signalling/Guarded.h"

namespace {

struct Tally {
  // Two fields changed apart: a reader without the lock could see one step ahead of the other.
  long count = 0;
  long mirror = 0;
};

TEST(Guarded, WritersThroughWithAndLockNeverInterleave) {
  CGuarded<Tally> tally;
  constexpr int kSteps = 20000;
  bool torn = false;
  std::thread viaWith([&] {
    for (int i = 0; i < kSteps; ++i) {
      tally.With([](Tally& t) {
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
      if (tally.With([](const Tally& t) { return t.count != t.mirror; })) torn = true;
    }
  });
  viaWith.join();
  viaGuard.join();
  reader.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(tally.Lock()->count, 2L * kSteps);
}

TEST(Guarded, RecursiveLockServesTwoGuardsInOneExpression) {
  CGuarded<Tally, std::recursive_mutex> tally;
  tally.Lock()->count = tally.Lock()->mirror + 5;
  EXPECT_EQ(tally.With([](const Tally& t) { return t.count; }), 5L);
}

}  // namespace
