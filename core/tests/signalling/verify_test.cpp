// NV_VERIFY in the test build: a failed check names its place and condition and ends the
// program; the location list's array is refused to a caller without the list lock.
#include <gtest/gtest.h>

#include "core/locations/LocationList.h"
#include "core/signalling/Verify.h"

namespace {

TEST(VerifyDeathTest, AFailedCheckNamesItsPlaceAndEndsTheProgram) {
  const int length = 2;
  NV_VERIFY(length == 2);
  EXPECT_DEATH(NV_VERIFY(length == 3), "verify_test\\.cpp:[0-9]+: NV_VERIFY\\(length == 3\\) failed");
}

TEST(VerifyDeathTest, TheLocationArrayWantsTheListLock) {
  {
    CLocationListLock lock;
    EXPECT_TRUE(CLocationListLock::IsHeldByThisThread());
    (void)GetLocationArray();
  }
  EXPECT_FALSE(CLocationListLock::IsHeldByThisThread());
  EXPECT_DEATH((void)GetLocationArray(), "IsHeldByThisThread");
}

}  // namespace
