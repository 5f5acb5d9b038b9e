/*
 * Each live guard adds one to a single unlocked counter and takes it back when it is destroyed.
 */
#include "core/signalling/WndProcNestingGuard.h"

namespace {
int s_nestingCount = 0;
}  // namespace

CWndProcNestingGuard::CWndProcNestingGuard() { ++s_nestingCount; }

CWndProcNestingGuard::~CWndProcNestingGuard() {
  --s_nestingCount;
  if (s_nestingCount < 0) s_nestingCount = 0;
}

int CWndProcNestingGuard::GetCount() { return s_nestingCount; }
