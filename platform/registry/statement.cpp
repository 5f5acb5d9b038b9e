// Statements step through SQLite, and through the test seam that may fail a step on purpose.
#include "platform/registry/statement.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/registry/store_faults.h"
#include "platform/registry/write_refusal.h"

namespace nvreg {
namespace {

bool IsBusy(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

StoreStep StepOf(StmtId id) {
  switch (id) {
    case kBegin:
    case kBeginRead:
      return StoreStep::kBegin;
    case kCommit:
      return StoreStep::kCommit;
    case kRollback:
      return StoreStep::kRollback;
    default:
      return StoreStep::kStep;
  }
}

thread_local WriteRefusal t_refusal = WriteRefusal::kNone;

void NoteRefusal(int rc) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_FULL) t_refusal = WriteRefusal::kFull;
  if (primary == SQLITE_READONLY) t_refusal = WriteRefusal::kReadOnly;
}

}  // namespace

WriteRefusal LastWriteRefusal() { return t_refusal; }

void ForgetWriteRefusal() { t_refusal = WriteRefusal::kNone; }

Statement::Statement(RegistryStore& store, StmtId id) : st_(store.Prepared(id)), id_(id) {}

Statement::~Statement() {
  if (st_) {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
}

void Statement::Bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }

void Statement::Bind(int i, const std::u16string& s) {
  sqlite3_bind_text16(st_, i, s.data(), static_cast<int>(s.size() * 2), SQLITE_STATIC);
}

void Statement::BindBlob(int i, const void* p, int n) {
  // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
  static const char kEmpty = 0;
  sqlite3_bind_blob(st_, i, p ? p : &kEmpty, n, SQLITE_STATIC);
}

// A planned busy fault stands for a store held busy past the whole time-out.
int Statement::Step() {
  StoreFault fault = PlannedFault(StepOf(id_));
  if (fault != StoreFault::kNone) {
    NoteRefusal(FaultResultCode(fault));
    return FaultResultCode(fault);
  }
  auto deadline = std::chrono::steady_clock::time_point{};
  for (;;) {
    int rc = sqlite3_step(st_);
    NoteRefusal(rc);
    if (!IsBusy(rc)) return rc;
    auto now = std::chrono::steady_clock::now();
    if (deadline == std::chrono::steady_clock::time_point{}) {
      deadline = now + std::chrono::milliseconds(StoreBusyTimeoutMs());
    } else if (now > deadline) {
      return rc;
    }
    sqlite3_reset(st_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Statement::IsNull(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

std::u16string Statement::Text(int col) {
  const void* p = sqlite3_column_text16(st_, col);
  int n = sqlite3_column_bytes16(st_, col);
  if (!p) return std::u16string();
  return std::u16string(static_cast<const char16_t*>(p), static_cast<size_t>(n) / 2);
}

// Names are nearly always plain ASCII, which is widened here rather than converted (and
// allocated) by SQLite.
// Widened in the same pass that looks for other bytes, into the string's own room: a program's
// first load reads every name of the store through here.
void Statement::TextInto(int col, std::u16string* out) {
  const unsigned char* p = sqlite3_column_text(st_, col);
  const int n = sqlite3_column_bytes(st_, col);
  out->resize(static_cast<size_t>(n));
  char16_t* to = out->data();
  for (int i = 0; i < n; ++i) {
    if (p[i] >= 0x80) {
      out->clear();
      const void* w = sqlite3_column_text16(st_, col);
      const size_t units = static_cast<size_t>(sqlite3_column_bytes16(st_, col)) / 2;
      if (w) out->assign(static_cast<const char16_t*>(w), units);
      return;
    }
    to[i] = p[i];
  }
}

int64_t Statement::Int(int col) { return sqlite3_column_int64(st_, col); }

const BYTE* Statement::Blob(int col) {
  return static_cast<const BYTE*>(sqlite3_column_blob(st_, col));
}

int Statement::Bytes(int col) { return sqlite3_column_bytes(st_, col); }

bool RunSimple(RegistryStore& store, StmtId id) {
  Statement s(store, id);
  return s.ok() && s.Step() == SQLITE_DONE;
}

}  // namespace nvreg
