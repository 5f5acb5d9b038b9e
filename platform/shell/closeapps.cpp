/*
 * Reports success for any argument, and closes nothing.
 */
#include "platform/shell/shell.h"

BOOL SHCloseApps(DWORD) { return TRUE; }
