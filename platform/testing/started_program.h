// Test support: the end of a program a test started. A test that fails half-way must not leave
// the program running in its device, nor its handles open. Header only: test programs of every
// floor start programs of the suite.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"

namespace nvtest {

// Ends the program `pi` names if it still runs (waiting up to waitMs for it to go), closes both
// its handles and empties `pi`. A `pi` that names nothing is left as it is.
inline void EndStartedProgram(PROCESS_INFORMATION& pi, DWORD waitMs) {
  if (!pi.hProcess) return;
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, waitMs);
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  pi = {};
}

}  // namespace nvtest
