#include "updater/engine/shell/UpdaterShell.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/update/DownloadCounters.h"
#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/power/power.h"
#include "platform/shell/shell.h"
#include "platform/window/window.h"
#include "updater/engine/device/DeviceKeepAlive.h"
#include "updater/engine/device/PowerMonitor.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/notify/ShellNotifications.h"
#include "core/records/DownloadOptions.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/template/FeedRunner.h"
#include "updater/engine/shell/UpdaterTasks.h"

HWND g_hUpdaterMessageWindow = nullptr;
HANDLE g_hUpdaterWorkerThread = nullptr;
CStopFlag g_bUpdaterWorkerRunning;

namespace {

// The exit code of a command whose numbers named no location or map: nothing ran.
constexpr int kCommandRefusedExitCode = 1;
std::atomic<bool> g_commandRefused{false};

UpdaterCommandProc g_command = ProcessUpdaterCommand;
// The worker reads its command line from here for the whole run.
std::u16string g_workerCommandLine;

// Steps of the run whose subsystems come with later work. Each is called where the run needs it;
// until its subsystem exists it does nothing (or gives the neutral answer).

// Resets the device's idle timer so that it does not suspend while the updater starts.
void ResetDeviceIdleTimer() { SystemIdleTimerReset(); }

// Stops the keep-alive thread that the command started.
void StopKeepAliveThread() { StopKeepAlive(&g_DeviceKeepAlive); }

// Forgets the connection status cached by the connection manager.
void DropCachedConnectionStatus() { g_ConnectionManager.ClearConnectionStatus(); }

// Whether the run is on a cellular connection (a device wake-up does not disturb it then).
bool IsCurrentConnectionCellular() { return g_ConnectionManager.IsUsingCellularConnection(); }

// Releases the connection that this run opened, when it holds one.
void ReleaseRunConnection() {
  if (!g_ConnectionManager.IsConnectionHeld()) return;
  LogMessage(u"Disconnecting connection");
  g_ConnectionManager.ReleaseConnection();
}

// Deletes every location object of the location list.
void DeleteLocationObjects() { ClearLocationData(); }

// Frees the base options' texts, the download options' proxy entries and the data paths' folder
// texts. The debug log keeps its own copy of its folder.
void FreeOptionAndPathTexts() {
  BaseOptions().ReleaseDebugFolder();
  DownloadOptions().FreeProxyEntries();
}

// Exit clean-up of the location list and the temporary copies of the data archives.
void CleanUpLocationListAtExit() { ClearLocationDataAndTempFiles(); }

// Releases the imaging factory the command started.
void ReleaseWorkerImagingFactory() { ReleaseImagingFactory(); }

// Puts the device's power state back as the power monitor found it.
void RestoreDevicePowerState() { PowerMonitor(&g_PowerMonitor); }

// A missing component is reported in a message box; a device woken into a dark state first comes
// to full power so that the message can be seen.
void BringDeviceToFullPower() { ForceSystemPowerState(&g_PowerMonitor, true, true); }

// A run that is stopped, ended by a newer run or shut down may be ended for good before its
// worker gets to the end of its command (the programs that stop it give it a second): what it
// gathered is told at once. A run that ends by itself has told it already.
void TellGatheredFailures() { NotifyGatheredFailures(); }

// Writes the download timing report to the log.
void WriteDownloadTimingReport() { DownloadOptions().LogDownloadTimingReport(); }

// Stops the debug log's writer; lines still queued then are not written.
void ShutDownDebugLog() { DebugLog().StopWriter(); }

}  // namespace

bool CreateWindowToCatchMessages(HINSTANCE instance) {
  LogMessage(u"CreateWindowToCatchMessages called");
  UnregisterClassW(NV_UPDATER_WINDOW_NAME, instance);
  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TopLevelWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = nullptr;
  wc.hCursor = nullptr;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = NV_UPDATER_WINDOW_NAME;
  RegisterClassW(&wc);
  // Never shown: it exists to receive the suite's broadcasts and to be found by its title.
  g_hUpdaterMessageWindow =
      CreateWindowExW(0, NV_UPDATER_WINDOW_NAME, NV_UPDATER_WINDOW_NAME, WS_POPUP | WS_CAPTION, -20,
                      -20, 10, 10, nullptr, nullptr, instance, nullptr);
  LogMessage(u"Top level window ID %d", (int)HandleToWindowId(g_hUpdaterMessageWindow));
  return g_hUpdaterMessageWindow != nullptr;
}

void DestroyTopLevelWindowToCatchMessages() {
  if (g_hUpdaterMessageWindow) {
    LogMessage(u"DestroyTopLevelWindowToCatchMessages called");
    DestroyWindow(g_hUpdaterMessageWindow);
    LogMessage(u"TopLevelWindowToCatchMessages destroyed");
  }
  g_hUpdaterMessageWindow = nullptr;
}

void SetMessageWindowTitle(LPCWSTR text) {
  if (g_hUpdaterMessageWindow) SetWindowTextW(g_hUpdaterMessageWindow, text);
}

LRESULT CALLBACK TopLevelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_NV_Msg_ShutdownNow.Is(message)) {
    LogMessage(u"TopLevelWindowProc m_NV_Msg_ShutdownNow message received");
    HandleAbortMessage(false);
    TellGatheredFailures();
    return 0;
  }
  if (message == WM_QUIT) {
    LogMessage(u"TopLevelWindowProc WM_QUIT message received");
    HandleAbortMessage(false);
    TellGatheredFailures();
    return 0;
  }
  if (m_NV_Msg_AbortDownload.Is(message)) {
    LogMessage(u"TopLevelWindowProc m_NV_Msg_AbortDownload message received");
    HandleAbortMessage(false);
    TellGatheredFailures();
    return 0;
  }
  if (m_NV_Msg_Device_Wakeup.Is(message)) {
    LogMessage(u"TopLevelWindowProc m_NV_Msg_Device_Wakeup message received");
    DropCachedConnectionStatus();
    if (!IsCurrentConnectionCellular()) {
      LogMessage(u"TopLevelWindowProc m_NV_Msg_Device_Wakeup - non-cellular connection - aborting");
      // Comes back to this window as an abort request.
      BroadcastAbortDownload();
    }
    return 0;
  }
  if (m_NV_Msg_UnloadDLLResources.Is(message)) {
    LogMessage(u"m_NV_Msg_UnloadDLLResources received");
    // Both libraries load again on their next use.
    FreeGraphicsResourceDll();
    FreeLanguageDll();
    return 0;
  }
  if (message == WM_HIBERNATE) {
    LogMessage(u"TopLevelWindowProc WM_HIBERNATE message received");
    HandleAbortMessage(false);
    TellGatheredFailures();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool StartWorkerThread(LPCWSTR commandLine) {
  if (g_hUpdaterWorkerThread) return true;
  g_workerCommandLine = commandLine ? commandLine : u"";
  g_bUpdaterWorkerRunning.Set();
  g_hUpdaterWorkerThread =
      CreateThread(nullptr, 983040, UpdaterWorkerThread, g_workerCommandLine.data(),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!g_hUpdaterWorkerThread) g_bUpdaterWorkerRunning.Clear();
  return g_hUpdaterWorkerThread != nullptr;
}

DWORD UpdaterWorkerThread(LPVOID commandLine) {
  LogMessage(u"NVUpdater worker thread starting");
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  DWORD result = g_command((LPCWSTR)commandLine);
  g_commandRefused = result == kCommandRefused;
  // StopWorkerThread clears the running flag before it ends a worker that overran; such a worker
  // would have been killed on the spot, so it skips its clean-up as it would have then.
  if (!g_bUpdaterWorkerRunning.IsSet()) return result;
  FlushDownloadCounters();
  ReleaseRunConnection();
  DeleteLocationObjects();
  FreeOptionAndPathTexts();
  CleanUpLocationListAtExit();
  ReleaseWorkerImagingFactory();
  RestoreDevicePowerState();
  WriteDownloadTimingReport();
  LogMessage(u"NVUpdater worker thread stopping");
  g_bUpdaterWorkerRunning.Clear();
  if (g_hUpdaterMessageWindow) PostMessageW(g_hUpdaterMessageWindow, WM_QUIT, 0, 0);
  return result;
}

void StopWorkerThread() {
  if (g_hUpdaterWorkerThread) {
    if (g_bUpdaterWorkerRunning.IsSet()) {
      g_bUpdaterWorkerRunning.Clear();
      Sleep(1000);
      TerminateThread(g_hUpdaterWorkerThread, 1);
      Sleep(100);
    }
    CloseHandle(g_hUpdaterWorkerThread);
  }
  g_hUpdaterWorkerThread = nullptr;
  g_bUpdaterWorkerRunning.Clear();
}

namespace {

// Weather that was downloaded but that the registry refused to keep (a card that filled during
// the run) may have found no room in its location's status either: the run's end tells it on
// stderr, and its exit code is the card's (ERROR_DISK_FULL), or ERROR_WRITE_FAULT for another
// refusal. 0 when everything downloaded was stored.
int TellRefusedStores() {
  const CRefusedStores refused = GetRefusedStores();
  if (refused.count == 0) return 0;
  fprintf(stderr, "nvupdater: %d download(s) could not be stored%s\n", refused.count,
          refused.full > 0 ? ": the device is full" : "");
  fflush(stderr);
  return refused.full > 0 ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

}  // namespace

int RunUpdaterShell(HINSTANCE instance, LPCWSTR commandLine, UpdaterCommandProc command) {
  InitProgramWideState();
  SetProgramLogFileName(u"NV_upd.txt");
  SetSignallingProgram(NVProgram_NVUpdater);
  CreateNetworkNotifyEvent();
  g_command = command ? command : ProcessUpdaterCommand;
  // The list holds the updater's own location objects from the start.
  InitUpdaterLocationList();
  SetBeforeMissingComponentMessage(BringDeviceToFullPower);
  g_ConnectionManager.SetAutomaticWorkCheck(IsAnythingToDownloadForAutomaticUpdate);

  LogMessage(u"DeviceKeepAlive - resetting timer");
  ResetDeviceIdleTimer();
  SHCloseApps(1048576);
  CreateWindowToCatchMessages(instance);

  // Without its window nobody could end the run, and the worker could not report that it is
  // done; without a worker nothing would ever end the loop. Either way the updater leaves.
  bool started = g_hUpdaterMessageWindow && StartWorkerThread(commandLine);
  if (!started) {
    LogMessage(u"NVUpdater - cannot start (message window %s, worker %s) - exiting",
               g_hUpdaterMessageWindow ? u"created" : u"not created",
               g_hUpdaterWorkerThread ? u"started" : u"not started");
    BroadcastUpdateFinished();
  } else {
    MSG msg = {};
    for (;;) {
      msg.message = 0;
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) break;  // WM_QUIT
      if (got == -1) {
        // The queue is gone (the thread was asked to stop): there is nothing left to wait for.
        msg.message = 0;
        break;
      }
      if (!g_bUpdaterWorkerRunning.IsSet()) {
        // The worker has finished and its WM_QUIT is on the way: whatever came first, the run
        // ends as that quit would end it, so the exit does not depend on the race. The message
        // is left undispatched.
        msg.message = WM_QUIT;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT || m_NV_Msg_ShutdownNow.Is(msg.message) ||
        m_NV_Msg_AbortDownload.Is(msg.message)) {
      LogMessage(u"NVUpdater main received quit message");
      HandleAbortMessage(false);
      TellGatheredFailures();
      Sleep(2000);
    }
  }

  StopWorkerThread();
  StopKeepAliveThread();
  // A worker that was ended early did not put the power state back.
  RestoreDevicePowerState();
  if (g_bAbortDownload.IsSet()) BroadcastUpdateFinished();
  LogMessage(u"NVUpdater stopping");
  Sleep(100);
  // The window's last lines come before the log writer stops, so it stops once and its lines
  // are not lost to a writer started again.
  DestroyTopLevelWindowToCatchMessages();
  CloseNetworkNotifyEvent();
  ShutDownDebugLog();
  FreeProgramWideState();
  if (g_commandRefused.load()) return kCommandRefusedExitCode;
  return TellRefusedStores();
}
