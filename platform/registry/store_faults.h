// A test-only seam in the registry store, after SQLite's own replaceable system calls: a test
// installs a plan that decides, step by step, whether the store fails there and how, so that the
// registry's failure paths (a store busy past its time-out, a full disk, a read-only or corrupt
// file, an I/O error) can be reached and checked. Without a plan the store runs untouched.
#pragma once

#include <functional>

namespace nvreg {

// The steps of the store a plan may fail.
enum class StoreStep {
  kOpen,        // opening the store's file
  kPrepare,     // making a statement ready
  kStep,        // running a statement that reads or changes rows
  kBegin,       // starting a read or write transaction
  kCommit,      // ending one
  kRollback,    // undoing a change
  kCounterMap,  // mapping the shared change counter
};

enum class StoreFault {
  kNone,
  kBusy,      // another program held the store past the busy time-out
  kFull,      // the disk is full
  kReadOnly,  // the store's file cannot be written
  kCorrupt,   // the store's file is damaged
  kIoError,   // the system refused a read or write
};

using StoreFaultPlan = std::function<StoreFault(StoreStep)>;

// Installs a plan (empty: none). Called while no registry call runs.
void SetStoreFaultPlan(StoreFaultPlan plan);

// How long a call waits for another program's change before it gives up; a test shortens it to
// meet a store held busy by a real second connection. Zero or less: the default.
void SetStoreBusyTimeoutMs(int ms);
[[nodiscard]] int StoreBusyTimeoutMs();

// For the store: the fault planned for this step, kNone without a plan.
[[nodiscard]] StoreFault PlannedFault(StoreStep step);

// The SQLite result code a fault stands for; SQLITE_OK for kNone.
[[nodiscard]] int FaultResultCode(StoreFault fault);

}  // namespace nvreg
