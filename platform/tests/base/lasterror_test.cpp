/*
 * Checks that an error code set on one thread stays invisible to another, and that NIMBOVA_DEVICE
 * names the test's non-empty device root.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/types.h"
#include "platform/testing/testing.h"

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_MORE_DATA);
  DWORD other = 1;
  std::thread t([&] { other = GetLastError(); });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MORE_DATA);
}

TEST(TestDevice, EachTestHasItsOwnRoot) {
  ASSERT_FALSE(nvtest::DeviceRoot().empty());
  EXPECT_STREQ(getenv("NIMBOVA_DEVICE"), nvtest::DeviceRoot().c_str());
}
