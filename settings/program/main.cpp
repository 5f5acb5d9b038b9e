// Skytune: the suite's settings program.
#include "platform/kernel/process.h"
#include "settings/shell/SettingsShell.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return RunSettingsProgram(instance, commandLine);
}
