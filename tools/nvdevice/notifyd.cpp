// nvdevice notifyd: the runner of the device's notification database. The handheld starts a
// timed program even when nothing else runs; here this runner does, for as long as it runs
// (docs/device.md says how to keep it running). With --once it starts what is due now and ends,
// which is also how tests fire it without waiting for real time.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

namespace {

// A change of the database or of the device clock is noticed within this time.
const long long kLongestNap = 1000;

}  // namespace

int Notifyd(int argc, char** argv) {
  bool once = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else {
      Fail(std::string("notifyd: unknown argument ") + argv[i]);
      return Usage();
    }
  }
  if (once) {
    int started = nvk::RunDueUserNotifications();
    std::printf("%d started\n", started);
    return 0;
  }
  for (;;) {
    nvk::RunDueUserNotifications();
    long long next = nvk::MillisecondsToNextUserNotification();
    long long nap = next < 0 || next > kLongestNap ? kLongestNap : next;
    Sleep((DWORD)(nap > 0 ? nap : 1));
  }
}

}  // namespace nvdevice
