/*
 * Picks one of two runs from the command line and returns its exit code. Each run first takes a
 * named marker, and ends early if another run of its kind already has it, then records its process
 * id and waits in five-second pieces that keep the device awake. The wake-up run then broadcasts
 * in two rounds, while the timed run tests the retry spacing and update window before its wait and
 * looks for a download both before and after it.
 */
#include "stub/ConnectionStub.h"

#include <string>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/options/NVUpdateOptions.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/ProcessIdRecord.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/UpdaterStart.h"
#include "platform/kernel/kernel.h"
#include "platform/power/power.h"
#include "platform/text/wtext.h"
#include "stub/RetrySpacing.h"

namespace {

// Half of each wait; the idle timer is reset between the halves.
const DWORD kPauseMs = 5000;
// Before a run that does nothing ends, so that the device's starter sees it end calmly.
const DWORD kSettleMs = 100;

}  // namespace

void PauseAwake(DWORD milliseconds) {
  SystemIdleTimerReset();
  Sleep(milliseconds);
}

int CConnectionStub::Run(LPCWSTR commandLine) {
  if (commandLine && wcsstr(commandLine, NV_STUB_WAKEUP_COMMAND)) return RunWakeup();
  return RunTimed();
}

int CConnectionStub::RunWakeup() {
  SystemIdleTimerReset();
  // The marker lives until the function returns, so it covers all four pauses, about 20 seconds in
  // total.
  CNamedEventMarker marker(NV_STUB_WAKEUP_MARKER, true);
  if (marker.Existed()) return kStubNothingDone;
  const CProcessIdRecord processRecord(NV_PROCID_NVCMSTUB);
  PauseAwake(kPauseMs);
  PauseAwake(kPauseMs);
  BroadcastDeviceWakeup();
  BroadcastAbortDownload();
  BroadcastUpdateFinished();
  PauseAwake(kPauseMs);
  PauseAwake(kPauseMs);
  BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
  return kStubWakeupDone;
}

int CConnectionStub::RunTimed() {
  SystemIdleTimerReset();
  if (IsMarkerHeld(NV_UPDATER_DOWNLOAD_MARKER)) {
    Sleep(kSettleMs);
    return kStubNothingDone;
  }
  CNamedEventMarker marker(NV_STUB_NETWORK_MARKER, true);
  if (marker.Existed()) {
    Sleep(kSettleMs);
    return kStubNothingDone;
  }
  const CProcessIdRecord processRecord(NV_PROCID_NVCMSTUB);
  SystemIdleTimerReset();
  // Paths and options are loaded before the wait time, the update window and, in StartUpdater, the
  // install path are read.
  DataPaths().Load(CDataPaths::kTakeDataPathAsStored);
  NVUpdateOptions().Load(nullptr);
  if (IsLastNetworkAccessTooRecent(NVUpdateOptions().GetFailedUpdateWaitTime())) {
    Sleep(kSettleMs);
    return kStubTooSoon;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Only the answer matters here; the time left in now is not used again.
  if (NVUpdateOptions().ClampToUpdateWindow(&now)) return kStubNothingDone;
  PauseAwake(kPauseMs);
  PauseAwake(kPauseMs);
  // A download that began during the pause wins.
  if (IsMarkerHeld(NV_UPDATER_DOWNLOAD_MARKER)) {
    Sleep(kSettleMs);
    return kStubNothingDone;
  }
  StartUpdater();
  Sleep(kSettleMs);
  // Returned whatever StartUpdater achieved, as its result is dropped.
  return kStubTimedDone;
}

void CConnectionStub::StartUpdater() {
  LPCWSTR folder = DataPaths().m_InstallPath;
  (void)StartUpdaterInFolder(folder ? folder : u"", UpdaterSwitch::kCmDownload);
}
