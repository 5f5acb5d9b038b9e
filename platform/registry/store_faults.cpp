// The plan lives here so that the store asks one place, and costs one test of an empty function
// per step when no test has installed one.
#include "platform/registry/store_faults.h"

#include <sqlite3.h>

#include <atomic>
#include <utility>

namespace nvreg {
namespace {

// Other programs of the device hold the write lock only for one small change at a time; a
// writer waits for its turn rather than fail.
constexpr int kDefaultBusyTimeoutMs = 60000;

StoreFaultPlan& Plan() {
  static StoreFaultPlan plan;
  return plan;
}

std::atomic<int> g_busyTimeoutMs{0};

}  // namespace

void SetStoreFaultPlan(StoreFaultPlan plan) { Plan() = std::move(plan); }

void SetStoreBusyTimeoutMs(int ms) { g_busyTimeoutMs.store(ms); }

int StoreBusyTimeoutMs() {
  int ms = g_busyTimeoutMs.load();
  return ms > 0 ? ms : kDefaultBusyTimeoutMs;
}

StoreFault PlannedFault(StoreStep step) {
  const StoreFaultPlan& plan = Plan();
  return plan ? plan(step) : StoreFault::kNone;
}

int FaultResultCode(StoreFault fault) {
  switch (fault) {
    case StoreFault::kNone:
      return SQLITE_OK;
    case StoreFault::kBusy:
      return SQLITE_BUSY;
    case StoreFault::kFull:
      return SQLITE_FULL;
    case StoreFault::kReadOnly:
      return SQLITE_READONLY;
    case StoreFault::kCorrupt:
      return SQLITE_CORRUPT;
    case StoreFault::kIoError:
      return SQLITE_IOERR;
  }
  return SQLITE_ERROR;
}

}  // namespace nvreg
