// The station flags' lock as a global object, so that it exists before any station thread runs
// and goes only after every thread has ended.
#include "fetch/metar/MetarStationLock.h"

namespace {

struct CStationLock {
  CStationLock() { InitializeCriticalSection(&section); }
  ~CStationLock() { DeleteCriticalSection(&section); }
  CStationLock(const CStationLock&) = delete;
  CStationLock& operator=(const CStationLock&) = delete;
  CRITICAL_SECTION section;
};

CStationLock g_StationLock;

}  // namespace

CRITICAL_SECTION* GetMetarStationLock() { return &g_StationLock.section; }
