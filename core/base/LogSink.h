// Where the suite's log lines enter. The debug log that writes them (core/log/DebugLog) builds on
// the locks and waits of core/signalling, which log themselves, as do the language library and
// the program starter; so the way in lies down here and the debug log installs itself as the
// sink when the program names its log file. Before that, and in programs that keep no log, lines
// go nowhere.
#pragma once

#include "platform/base/types.h"

class CLogSink {
 public:
  virtual ~CLogSink() = default;

  // Whether lines are wanted now; checked before a line is formatted, so that a program with
  // logging off pays nothing for it.
  [[nodiscard]] virtual bool IsOn() const = 0;
  virtual void AddLine(LPCWSTR text) = 0;
};

// Makes the sink the program's (null: none). The sink must outlive its installation.
void SetLogSink(CLogSink* sink);
// Uninstalls the sink when it is the installed one; a sink being destroyed calls this.
void RemoveLogSink(CLogSink* sink);

// printf-style with the platform's wide conventions (%s takes a wide text). Returns at once,
// without formatting, when no sink is installed or it is off.
void LogMessage(LPCWSTR format, ...);
// Hands a finished text to the sink when one is installed and on.
void WriteLogText(LPCWSTR text);

// A line that must not be lost to the moment it is made: a stored value outside its range is
// read while a program starts, before its log is named and switched on. While no sink is on the
// line is kept (the first few dozen of them) and handed over by FlushKeptLogLines.
void LogMessageKept(LPCWSTR format, ...);
// Hands the kept lines to the sink, once one is installed and on; nothing before then.
void FlushKeptLogLines();
