// Skyloom: the suite's full-screen console.
#include "console/program/ConsoleStartup.h"
#include "platform/kernel/process.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return RunConsole(instance, commandLine);
}
