// The updater's process shell.
//
// nvupdater has no visible window. The shell gives it a hidden top-level window titled
// "NVUpdater" on the main thread, which receives the suite's broadcasts (and by which a later
// updater finds this one and asks it to quit), one worker thread that runs the command of the
// command line, whose messages raise the process-wide abort flag (abort/UpdaterAbort.h). It also
// decides how the process ends: by itself once the worker is done, or in steps while abort
// requests keep arriving (the third ends the main loop, the fifth coming from the keep-alive
// watchdog ends the process with exit code 912).
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

#include "fetch/abort/UpdaterAbort.h"
#include "updater/engine/shell/UpdaterCommand.h"

// The command the worker thread runs; its result is the worker's.
typedef DWORD (*UpdaterCommandProc)(LPCWSTR commandLine);

// Process-wide state of the shell. The flags are written from several threads.
extern HWND g_hUpdaterMessageWindow;       // null before creation and after destruction
extern HANDLE g_hUpdaterWorkerThread;      // null when no worker exists
extern CStopFlag g_bUpdaterWorkerRunning;  // set before the worker starts, cleared when it is done

// The whole life of the updater process, which WinMain hands over to: message window, worker
// running the command, message loop, orderly end. Returns 0 in every case.
int RunUpdaterShell(HINSTANCE instance, LPCWSTR commandLine,
                    UpdaterCommandProc command = ProcessUpdaterCommand);

bool CreateWindowToCatchMessages(HINSTANCE instance);
void DestroyTopLevelWindowToCatchMessages();
void SetMessageWindowTitle(LPCWSTR text);
LRESULT CALLBACK TopLevelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts the worker on the command line; true when a worker exists afterwards.
bool StartWorkerThread(LPCWSTR commandLine);
DWORD UpdaterWorkerThread(LPVOID commandLine);
// Ends the worker, at the latest after about 1.1 s.
void StopWorkerThread();
