// CWndProcNestingGuard: counts how deeply the console's main window procedure is nested, so the
// procedure can tell that it has been re-entered (a count above 1), for example from a message
// box or a SendMessage made while it handles a message. Main window thread only.
#pragma once

class CWndProcNestingGuard {
 public:
  CWndProcNestingGuard();
  // Never lets the count go below 0.
  ~CWndProcNestingGuard();
  CWndProcNestingGuard(const CWndProcNestingGuard&) = delete;
  CWndProcNestingGuard& operator=(const CWndProcNestingGuard&) = delete;

  // The program-wide nesting count.
  static int GetCount();
};
