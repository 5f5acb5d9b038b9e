// The updater's one process-wide abort flag and the escalation of abort requests.
//
// Every long-running loop of the updater (downloads, location threads, maps, the GPS receiver,
// the clock check) reads the flag, so it sits on the engine's lowest floor: that code sees it
// without knowing the shell that raises it. The flag is raised by the first abort request and
// never lowered; the requests that keep coming end the run in steps (the third posts WM_QUIT,
// the fifth coming from the keep-alive watchdog ends the process with exit code 912).
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

// Written from several threads; set by HandleAbortMessage, never cleared.
extern CStopFlag g_bAbortDownload;

// The abort flag as every thread of the updater reads it.
inline bool IsDownloadAborted() { return g_bAbortDownload.IsSet(); }

// Exit codes of the updater's own.
#define NV_UPDATER_EXIT_QUIT 911       // the quit step of HandleAbortMessage
#define NV_UPDATER_EXIT_TERMINATE 912  // the terminate step of HandleAbortMessage

// Records one abort request and escalates: the first two only raise the abort flag, the third
// and later post WM_QUIT (911) to the calling thread's queue, and with allowTerminate (only the
// keep-alive watchdog's last stage) the fifth and later end the process with exit code 912.
void HandleAbortMessage(bool allowTerminate);
// Number of abort requests so far.
[[nodiscard]] LONG GetAbortRequestCount();
