// The records through which the programs of a device know one another: every program keeps a
// record of itself in the device's run/procs while it runs, and leaves an exit record with its
// exit code when it ends. Shared by the processes and the process lists (ToolHelp); internal to
// platform/.
//
// A program's identity is its record: the process id together with the moment the process
// started (clock ticks since boot, as /proc gives it) names one process for the life of the
// system, and the record keeps the program file the process was started from. The file itself
// may be replaced or removed while the program runs (an installation over a running program);
// the program stays the same program.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvk {

struct ProcessRecord {
  unsigned long long start = 0;
  std::string program;  // host path of the program file, as it was when the process started
};

// When the process now running under pid started; false when there is none.
[[nodiscard]] bool StartTimeOf(DWORD pid, unsigned long long* start);
// The wait status (as waitpid gives it) of a process that has ended but not yet been reaped by
// its parent, when pid still names the process that started at start.
[[nodiscard]] bool UnreapedWaitStatus(DWORD pid, unsigned long long start, int* waitStatus);
// The program file of the process pid, as named when the process started (0: this process).
[[nodiscard]] bool ProgramFileOf(DWORD pid, std::string* file);

void WriteProcessRecord(DWORD pid, const ProcessRecord& record);
// The record of pid, when the process running under that id now is the one that made it.
[[nodiscard]] bool LiveProcessRecord(DWORD pid, ProcessRecord* record);
// Removes the record of pid if it is the one of the process that started at start (a later
// process may have taken the id and written its own).
void RemoveProcessRecord(DWORD pid, unsigned long long start);

void WriteExitRecord(DWORD pid, unsigned long long start, DWORD exitCode);
[[nodiscard]] bool ReadExitRecord(DWORD pid, unsigned long long start, DWORD* exitCode);

// Removes the records of processes that ended long ago (see process_record.cpp).
void SweepProcessRecords();

// The folder of the records; made when make is true.
std::string ProcessRecordsDir(bool make);

}  // namespace nvk
