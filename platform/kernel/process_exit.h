// How a process of the device ended, as its exit code, for every program that holds a handle to
// it: the parent that started it and any other program that opened it by id. Internal to
// platform/.
//
// Linux tells the full story only to the parent, and only 8 bits of a normal exit. So:
// - a program's own exit paths (returning from its entry point, exit(), ExitProcess) write its
//   whole 32-bit code into its exit record before the process goes, and TerminateProcess
//   writes the code it was given before it kills;
// - a parent that sees its child end without an exit record (a death by a signal, or a program
//   that bypassed the exit paths) writes one from the wait status before it reaps the child;
// - any other program reads the exit record; without one it reads the wait status of the still
//   unreaped process, and after that the record again (its parent writes it before reaping).
// A process that vanished without any of these (its parent was not a program of the device)
// can only have died abnormally: kEndedAbnormally.
#pragma once

#include "platform/base/types.h"

namespace nvk {

// A death by signal S gives 128 + S, as a shell reports it; a process whose end nobody recorded
// counts as killed.
DWORD ExitCodeOfSignal(int signal);
extern const DWORD kEndedAbnormally;

// For the parent, once its child pid (started at start) has ended (block: wait for it):
// records the exit code when the child left none, removes its run record, reaps it.
DWORD ReapChild(DWORD pid, unsigned long long start, bool block);
// For any other program, once the process pid (started at start) has ended.
DWORD ExitCodeOfEnded(DWORD pid, unsigned long long start);

}  // namespace nvk
