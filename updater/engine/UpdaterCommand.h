// The updater's command dispatch: one switch of the command line, one task.
#pragma once

#include "platform/base/types.h"

// Runs the task that the command line names; called once, by the worker thread. 0 in every case
// but a failed template test (0x80004005).
DWORD ProcessUpdaterCommand(LPCWSTR commandLine);
