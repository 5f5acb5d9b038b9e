// The pauses the installer gives the suite's programs to quit and the home screen to let go of
// the item. Tests of the hooks in-process shorten them; the library's own object uses these.
#pragma once

#include "platform/base/types.h"

struct CSetupPauses {
  DWORD afterShutdownMs = 1000;    // after each repeated "Nimbova Shutdown Now"
  DWORD stopAllWaitMs = 2000;      // given to StopAllHelperProcesses
  DWORD afterStopAllMs = 2000;     // after the helpers were stopped, at installation
  DWORD removalAfterStopMs = 4000;  // the same at removal
  DWORD todayUnloadMs = 12000;     // for the home screen to unload the item
  DWORD betweenUpdaterMs = 500;    // between the two updater commands
};
