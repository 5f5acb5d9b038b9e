#include "updater/engine/UpdaterCommand.h"

#include "core/BaseOptions.h"
#include "core/DebugLog.h"

// Stands in for the dispatch until it is written: reads the base options, as every command
// starts by doing (so the debug switch takes effect), and logs what it was asked to do.
DWORD ProcessUpdaterCommand(LPCWSTR commandLine) {
  g_BaseOptions.Load(nullptr);
  LogMessage(u"ProcessUpdaterCommand - command=%s", commandLine ? commandLine : u"");
  return 0;
}
