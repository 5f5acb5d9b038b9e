// CConnectionStub: the whole of nvcmstub.exe. The device starts the stub at the time of the next
// scheduled update (the timed start the updater registers in the notification database) and
// after every wake-up (a command line holding "AppRunAfterWakeup"). Within about twenty seconds,
// without a window, it either tells the running programs that the device woke up, or checks that
// no download runs and that an automatic download is allowed now and then starts the updater
// with "/cmdownload". The updater makes every further decision.
//
// Its markers keep two runs of the same kind apart; its only result is the exit code.
#pragma once

#include "platform/base/types.h"

// The stub's exit codes.
enum : int {
  kStubWakeupDone = 1,    // the wake-up broadcasts were sent
  kStubTimedDone = 2,     // the updater was started, or there was none to start
  kStubTooSoon = -3,      // the last network access is too recent
  kStubNothingDone = -4,  // another run or a download is active, or outside the update window
};

// The markers the stub holds while it runs.
#define NV_STUB_WAKEUP_MARKER u"NVCMSTUB Wakeup"
#define NV_STUB_NETWORK_MARKER u"NVCMSTUB Network"
// What the device puts on the command line of the programs it starts after a wake-up.
#define NV_STUB_WAKEUP_COMMAND u"AppRunAfterWakeup"

class CConnectionStub {
 public:
  CConnectionStub() = default;
  CConnectionStub(const CConnectionStub&) = delete;
  CConnectionStub& operator=(const CConnectionStub&) = delete;

  // Runs the path the command line selects (null means none) and returns the exit code.
  [[nodiscard]] int Run(LPCWSTR commandLine);

 private:
  [[nodiscard]] int RunWakeup();
  [[nodiscard]] int RunTimed();
  // Starts "nvupdater.exe" of the installation folder with "/cmdownload" when the file is there.
  void StartUpdater();
};

// Keeps the device awake and waits: the idle timer is reset first, so that the device does not
// suspend while the stub pauses.
void PauseAwake(DWORD milliseconds);
