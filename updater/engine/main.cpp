// nvupdater: the background updater of the suite.
#include "platform/kernel/process.h"
#include "updater/engine/shell/UpdaterShell.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return RunUpdaterShell(instance, commandLine);
}
