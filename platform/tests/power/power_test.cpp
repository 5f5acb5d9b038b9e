// The power model: the system power state a test sets is the one programs read and change, and
// the power source follows the device's setting.
#include <gtest/gtest.h>

#include <string>

#include "platform/iphelper/iphelper.h"
#include "platform/power/power.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace {


// Drives the power and address calls from the test side and reads the results back through the
// matching query calls. The state test needs a power state that nothing has changed yet, and it
// leaves another one set. The status and address tests steer their answers through the device
// texts "Power" and "Network".
TEST(PowerState, StartsOnAndKeepsWhatIsSet) {
  WCHAR name[64];
  DWORD flags = 0;
  ASSERT_EQ(GetSystemPowerState(name, 64, &flags), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(flags, (DWORD)POWER_STATE_ON);
  EXPECT_EQ(std::u16string(name), u"on");

  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_IDLE, 0), (DWORD)ERROR_SUCCESS);
  // The length counts the terminator, so 3 leaves room for two characters; the call still succeeds
  // and gives the full flags.
  ASSERT_EQ(GetSystemPowerState(name, 3, &flags), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(flags, (DWORD)POWER_STATE_IDLE);
  EXPECT_EQ(std::u16string(name), u"un");  // cut to the buffer

  EXPECT_EQ(SetSystemPowerState(nullptr, 0x1, 0), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetSystemPowerState(nullptr, 0, nullptr), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(PowerState, IdleTimerResetsAreCounted) {
  // Only the difference is checked, so resets made earlier in the process do no harm.
  const long before = nvk::IdleTimerResetCount();
  SystemIdleTimerReset();
  SystemIdleTimerReset();
  EXPECT_EQ(nvk::IdleTimerResetCount(), before + 2);
}

TEST(PowerStatus, FollowsTheDeviceSetting) {
  struct Case {
    const char16_t* setting;
    BYTE acLine;
  };
  // The match ignores case, and a text that is not recognised counts as mains power.
  const Case cases[] = {{u"AC", AC_LINE_ONLINE}, {u"Battery", AC_LINE_OFFLINE}, {u"battery", AC_LINE_OFFLINE},
                        {u"something", AC_LINE_ONLINE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting, c.setting + std::char_traits<char16_t>::length(c.setting)));
    nvtest::SetDeviceText(u"Power", c.setting);
    SYSTEM_POWER_STATUS_EX2 status = {};
    EXPECT_EQ(GetSystemPowerStatusEx2(&status, sizeof status, FALSE), (DWORD)sizeof status);
    EXPECT_EQ(status.ACLineStatus, c.acLine);
    SYSTEM_POWER_STATUS_EX shorter = {};
    EXPECT_TRUE(GetSystemPowerStatusEx(&shorter, TRUE));
    EXPECT_EQ(shorter.ACLineStatus, c.acLine);
  }
  // The host's own supplies: whatever they say, the line status is one of the known ones.
  nvtest::SetDeviceText(u"Power", u"host");
  SYSTEM_POWER_STATUS_EX2 status = {};
  // ACLineStatus is the first byte of the structure, so a one-byte buffer is enough to receive it.
  EXPECT_GT(GetSystemPowerStatusEx2(&status, 1, FALSE), 0u);
  EXPECT_TRUE(status.ACLineStatus == AC_LINE_ONLINE || status.ACLineStatus == AC_LINE_OFFLINE);
  EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, sizeof status, FALSE), 0u);
}

TEST(IpAddressTable, AskedWithTheSmallBufferItTellsTheSizeFirst) {
  // Room for the four-byte entry count and one 24-byte row; a second address gives
  // ERROR_INSUFFICIENT_BUFFER.
  ULONG size = 28;
  alignas(MIB_IPADDRTABLE) BYTE small[28];
  DWORD rc = GetIpAddrTable((PMIB_IPADDRTABLE)small, &size, TRUE);
  ASSERT_TRUE(rc == NO_ERROR || rc == (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(size);
  ASSERT_EQ(GetIpAddrTable((PMIB_IPADDRTABLE)buffer.data(), &size, TRUE), (DWORD)NO_ERROR);
  const auto* table = (const MIB_IPADDRTABLE*)buffer.data();
  // Loopback is always there.
  bool loopback = false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) loopback = loopback || (table->table[i].dwAddr & 0xFF) == 127;
  EXPECT_TRUE(loopback);
  EXPECT_EQ(GetIpAddrTable(nullptr, nullptr, FALSE), (DWORD)ERROR_INVALID_PARAMETER);

  // A device set to "disconnected" has loopback alone.
  nvtest::SetDeviceText(u"Network", u"disconnected");
  // The size is both input and output, so it is set back to the buffer's capacity; `table` still
  // points into that buffer.
  size = (ULONG)buffer.size();
  ASSERT_EQ(GetIpAddrTable((PMIB_IPADDRTABLE)buffer.data(), &size, TRUE), (DWORD)NO_ERROR);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) EXPECT_EQ(table->table[i].dwAddr & 0xFF, 127u);
}

}  // namespace
