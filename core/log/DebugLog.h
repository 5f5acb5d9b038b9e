// The debug log. Each of the console, the settings program, the updater and the Today item
// keeps one: a UTF-16 little-endian text file (byte-order mark FF FE at its start) to which any
// thread adds lines through LogMessage. A line is only formatted into a ring of 100 slots under
// a short lock; one writer thread per program, started by the first line, appends the queued
// lines to the file, so logging never waits for the file system. Logging is off unless the
// DWORD value Debug of the product key is above 0 (CBaseOptions::Load switches the log).
//
// A writer that falls behind (a slow card, a file another program holds) loses the oldest
// queued lines one at a time, never the whole ring, and its next pass writes
// "N lines were not written" where they were. Lines queued when the writer is stopped (a
// program ending) are written by its last pass.
//
// Each line reads "0x<pid>:0x<tid> YYYY/MM/DD hh:mm:ss: <text>" (local time) and ends with a
// line feed. When the file has grown beyond the maximum size (DebugMaxSize, default 204800
// bytes) the writer moves it to the same name with ".bak" appended and starts a new file.
//
// The log file's name: every program that keeps a log names it once at start, before anything
// is logged and before CBaseOptions::Load:
//     SetProgramLogFileName(u"NV_upd.txt");      // updater
//     SetProgramLogFileName(u"NV_SL.txt");       // console
//     SetProgramLogFileName(u"NV_setup.txt");    // settings program
//     SetProgramLogFileName(u"NV_Today.txt");    // Today item
// The file lies in the folder DebugFolder (default "\"). A program that never names a file (the
// weather API library, the installer library, the connection stub, the about program) keeps no
// log: LogMessage does nothing there, whatever Debug says.
//
// An existing log file is always appended to, never replaced: several programs keep their logs
// in one folder, and a file that could not be opened for one pass must not lose its lines.
#pragma once

#include <atomic>

#include "core/base/LogSink.h"
#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "core/text/ShortString.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

// The program's log file name (without folder); at most MAX_PATH - 1 characters are kept.
void SetProgramLogFileName(LPCWSTR name);
// "" when the program keeps no log.
LPCWSTR GetProgramLogFileName();

// The program's log is the sink of every LogMessage once the program has named its file.
class CDebugLog : public CLogSink {
 public:
  static const int kRingSize = 100;
  static const DWORD kDefaultMaxSize = 204800;

  // The file name starts as "\" + the program's log name (none while the program has not
  // named one).
  CDebugLog();
  // Stops the writer, which writes the lines still queued.
  ~CDebugLog() override;
  CDebugLog(const CDebugLog&) = delete;
  CDebugLog& operator=(const CDebugLog&) = delete;

  // The file becomes folder + name, with "\" between them unless the folder already ends with
  // one; a null or empty folder means the root ("\" + name). A null or empty name leaves the log
  // without a file.
  void SetFileName(LPCWSTR folder, LPCWSTR name);
  SharedString GetFileName();

  // Size in bytes beyond which the file is rolled over; 0 is ignored.
  void SetMaxSize(DWORD bytes);
  DWORD GetMaxSize() const { return m_maxSize; }

  // Queues one line stamped with the calling process and thread and the local time, and
  // starts the writer when it does not run.
  void AddLine(LPCWSTR text) override;

  // The Debug switch of the base options; off until they are loaded.
  void SetOn(bool on) { m_on.store(on); }
  // On when switched on and the program has named its log file.
  [[nodiscard]] bool IsOn() const override;

  void StartWriter();
  // Asks the writer to end, waits up to 4 seconds for it (terminating it after that) and
  // closes its thread and wake-up event. The writer's last pass, within that wait, writes the
  // lines queued before the call.
  void StopWriter();
  // Puts the log back as a new process has it: the writer stopped, queued lines dropped, the
  // size limit at its default and the switch off. The test runner's reset of a new device
  // (platform/base/device_reset.h) calls it for DebugLog().
  void ForgetDevice();

 private:
  static DWORD WriterThreadProc(LPVOID param);
  void WriterLoop();
  bool HasQueuedLines();
  void WritePass();
  // Moves the queued lines into the writer's batch; returns how many, and the count and time
  // of the lines lost since the last pass.
  int TakeQueuedLines(DWORD* notWritten, SYSTEMTIME* lostAt);
  void WriteNotWrittenLine(HANDLE file, DWORD count, const SYSTEMTIME& at);
  void WriteLineToFile(HANDLE file, const CShortString& line);

  std::atomic<bool> m_on{false};
  CShortString* m_ring;
  int m_writeIndex;
  int m_readIndex;
  // Lines in the ring (0..kRingSize): a full ring has its write index at its read index.
  int m_queued;
  // Lines dropped from a full ring since the writer's last pass, and when the last one went.
  DWORD m_notWritten;
  SYSTEMTIME m_lostAt;
  // The writer's copy of a pass's lines, so that the file is written outside the queue lock.
  CShortString* m_batch;
  WCHAR* m_fileName;
  DWORD m_maxSize;
  HANDLE m_thread;
  CStopFlag m_running;
  HANDLE m_event;
  CRITICAL_SECTION m_queueLock;
  CRITICAL_SECTION m_fileNameLock;
};

// The program's log.
CDebugLog& DebugLog();

// Logs the available physical and virtual memory, each line led by "tag: " when a tag is given.
void LogMemoryStatus(LPCWSTR tag);
