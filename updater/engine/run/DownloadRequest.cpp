/*
 * Stores the run's shared request.
 */
#include "updater/engine/run/DownloadRequest.h"

// Left unfilled, it asks DoDownload for an automatic run.
CDownloadRequest g_DownloadRequest;
