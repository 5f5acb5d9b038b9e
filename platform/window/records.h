// The device-wide window records: one small file per window in run/windows, so that every
// program of the device can find, name and address any window. Internal to the area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvwin {

struct WindowRecord {
  DWORD id = 0;
  DWORD parent = 0;
  uint32_t pid = 0;
  uint64_t start = 0;  // the owner's start time, so that a reused process id does not count
  DWORD threadId = 0;
  bool topLevel = false;
  bool visible = false;
  uint64_t seq = 0;  // creation order on the device
  std::u16string className;
  std::u16string title;
};

// Start time of a process (clock ticks since boot), 0 when there is no such running process.
uint64_t ProcessStartTime(uint32_t pid);
uint64_t SelfStartTime();
// This process's id, taken once like its start time (the bus never runs in a forked copy).
uint32_t SelfPid();
bool ProcessAlive(uint32_t pid, uint64_t start);

// run/windows, made on demand.
std::string WindowsDir();

// Takes a new device-wide handle (never one of a live window) and writes the window's first
// record; fills rec->id and rec->seq.
bool AllocateWindow(WindowRecord* rec);
bool WriteRecord(const WindowRecord& rec);
void RemoveRecord(DWORD id);
// The record of a window whose program still runs; false otherwise.
bool ReadRecord(DWORD id, WindowRecord* rec);
// The record of a window of another program that still runs (a handle above 32 bits, or a
// record of this program, does not count).
bool ReadRemoteRecord(HWND hwnd, WindowRecord* rec);
// Every window whose program still runs, newest first. Records left by ended programs are
// removed on the way.
std::vector<WindowRecord> LiveRecords();
// For posting a message: as ReadRemoteRecord and LiveRecords, but a program that has ended since
// the last look may still be among them (record_cache.h); a post that then finds it gone calls
// ForgetEndedPrograms.
bool ReadRemoteRecordToPost(HWND hwnd, WindowRecord* rec);
std::vector<WindowRecord> RecordsToPost();
void ForgetEndedPrograms();
// At exit: this process's records go.
void RemoveOwnRecords();

// For the cache of the records: every well-formed record file of dir, whether its program runs
// or not, and the removal of records whose programs a reader found ended (with their programs'
// sockets and spools, once no record of theirs is left to find them by).
void ScanRecordFiles(const std::string& dir, std::vector<WindowRecord>* out);
void RemoveEndedRecords(const std::vector<WindowRecord>& seen);

void SetForegroundId(DWORD id);
DWORD ForegroundId();

// Names of a program's bus socket, the socket its waiting threads poll, and its message spool in
// run/.
std::string BusSocketName(uint32_t pid, uint64_t start);
std::string BusWaitSocketName(uint32_t pid, uint64_t start);
std::string BusSpoolName(uint32_t pid, uint64_t start);

}  // namespace nvwin
