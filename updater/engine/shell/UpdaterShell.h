// The updater's process shell.
//
// nvupdater has no visible window. The shell gives it a hidden top-level window titled
// "NVUpdater" on the main thread, which receives the suite's broadcasts (and by which a later
// updater finds this one and asks it to quit), one worker thread that runs the command of the
// command line, and the one process-wide abort flag that every long-running loop of the updater
// tests. It also decides how the process ends: by itself once the worker is done, or in steps
// while abort requests keep arriving (the third ends the main loop, the fifth coming from the
// keep-alive watchdog ends the process with exit code 912).
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

#include "updater/engine/shell/UpdaterCommand.h"

// The command the worker thread runs; its result is the worker's.
typedef DWORD (*UpdaterCommandProc)(LPCWSTR commandLine);

// Process-wide state of the shell. The flags are written from several threads.
extern HWND g_hUpdaterMessageWindow;  // null before creation and after destruction
extern HANDLE g_hUpdaterWorkerThread; // null when no worker exists
extern CStopFlag g_bUpdaterWorkerRunning;  // set before the worker starts, cleared when it is done
extern CStopFlag g_bAbortDownload;         // set by HandleAbortMessage, never cleared

// The abort flag as every thread of the updater reads it.
inline bool IsDownloadAborted() { return g_bAbortDownload.IsSet(); }

// Exit codes of the updater's own.
#define NV_UPDATER_EXIT_QUIT 911       // the quit step of HandleAbortMessage
#define NV_UPDATER_EXIT_TERMINATE 912  // the terminate step of HandleAbortMessage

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

// Records one abort request and escalates: the first two only raise the abort flag, the third
// and later post WM_QUIT (911) to the calling thread's queue, and with allowTerminate (only the
// keep-alive watchdog's last stage) the fifth and later end the process with exit code 912.
void HandleAbortMessage(bool allowTerminate);
// Number of abort requests so far.
LONG GetAbortRequestCount();
