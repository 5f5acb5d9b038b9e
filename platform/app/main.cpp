// The program entry shim: every program of the suite links it. It sets the layer up for this
// process and runs the program's WinMain with the one command-line text the program was started
// with; WinMain's result becomes the exit code.
#include "platform/kernel/process.h"
#include "platform/kernel/process_init.h"

int main(int argc, char** argv) {
  nvk::InitProcess(argc, argv);
  int rc = WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), 1 /* SW_SHOWNORMAL */);
  nvk::RecordExitCode((DWORD)rc);
  return rc;
}
