// CWaitCursor: the settings program shows the system's wait cursor while a page builds itself or
// works through something long (a map's zoomed view, an export), and puts the cursor it found
// back when that ends, also when it ends by an early return.
#pragma once

#include "platform/draw/screen.h"

class CWaitCursor {
 public:
  CWaitCursor() : m_Previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(m_Previous); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR m_Previous;
};
