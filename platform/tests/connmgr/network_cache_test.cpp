// The connection manager keeps the device's network model between calls; these tests show that it
// lists the host's interfaces again when, and only when, the kernel announces a change of them,
// and that a device setting changed by another program is seen at once.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/connmgr/connmgr.h"
#include "platform/connmgr/device_network.h"
#include "platform/testing/testing.h"

namespace {

// Brings the loopback interface of this thread's network namespace up or down, which the kernel
// announces like any other change of a link and its addresses.
bool SetLoopbackUp(bool up) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request = {};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (done) {
    request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
    done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  close(fd);
  return done;
}

bool DeviceConnected() {
  DWORD size = 0;
  (void)ConnMgrQueryDetailedStatus(nullptr, &size);
  return size != 0;
}

TEST(NetworkCache, InterfacesListedAgainOnlyAfterTheKernelAnnouncesAChange) {
  // A network namespace of this thread's own, so that the test can change an interface without
  // touching the host's. Before anything of the layer asks, so that its watch lives in it too.
  if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);

  (void)nvnetdev::CurrentNetwork();
  const unsigned long first = nvnetdev::HostInterfaceListings();
  for (int i = 0; i < 5; ++i) (void)DeviceConnected();
  EXPECT_EQ(nvnetdev::HostInterfaceListings(), first) << "nothing changed, nothing listed";

  // A changed device setting is read again without listing the interfaces.
  nvtest::SetDeviceText(u"Network", u"connected");
  EXPECT_TRUE(DeviceConnected());
  nvtest::SetDeviceText(u"Network", u"auto");
  EXPECT_FALSE(DeviceConnected()) << "a namespace of our own has no working interface";
  EXPECT_EQ(nvnetdev::HostInterfaceListings(), first);

  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "loopback up" : "loopback down");
    ASSERT_TRUE(SetLoopbackUp(up)) << std::strerror(errno);
    const unsigned long before = nvnetdev::HostInterfaceListings();
    (void)DeviceConnected();
    EXPECT_GT(nvnetdev::HostInterfaceListings(), before) << "an announced change is listed";
    const unsigned long after = nvnetdev::HostInterfaceListings();
    (void)DeviceConnected();
    EXPECT_EQ(nvnetdev::HostInterfaceListings(), after) << "and then kept again";
  }
}

TEST(NetworkCache, SettingWrittenByAnotherProgramIsSeenAtOnce) {
  nvtest::SetDeviceText(u"Network", u"connected");
  ASSERT_TRUE(DeviceConnected());
  const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  ASSERT_EQ(nvtest::RunCommand(tool + " reg set 'HKLM\\Platform' Network sz disconnected"), 0);
  EXPECT_FALSE(DeviceConnected());
  ASSERT_EQ(nvtest::RunCommand(tool + " reg set 'HKLM\\Platform' Network sz connected"), 0);
  EXPECT_TRUE(DeviceConnected());
}

}  // namespace
