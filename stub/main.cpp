// nvcmstub: the connection stub, started by the device for timed updates and after wake-ups.
#include "core/signalling/Signalling.h"
#include "platform/kernel/process.h"
#include "stub/ConnectionStub.h"

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  SetSignallingProgram(NVProgram_NVCMStub);
  CConnectionStub stub;
  return stub.Run(commandLine);
}
