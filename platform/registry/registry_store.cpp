// Opening the store and making its tables talk to SQLite and the file system, which only the
// platform layer may include.
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/device/device.h"
#include "platform/registry/store_faults.h"

namespace nvreg {
namespace {

bool IsBusy(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs SQL text, waiting out other processes that hold the store busy.
bool ExecRetry(sqlite3* db, const char* sql) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(StoreBusyTimeoutMs());
  for (;;) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if (!IsBusy(rc) || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int QueryInt(sqlite3* db, const char* sql, bool* ok) {
  *ok = false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return 0;
  int v = 0;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(StoreBusyTimeoutMs());
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      v = sqlite3_column_int(st, 0);
      *ok = true;
      break;
    }
    if (!IsBusy(rc) || std::chrono::steady_clock::now() > deadline) break;
    sqlite3_reset(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sqlite3_finalize(st);
  return v;
}

// The file exists with the store's mode before SQLite opens it, inside a device root that exists.
bool MakeStoreFile(const std::string& path) {
  std::string root = nvdev::DeviceRoot();
  struct stat st;
  if (stat(root.c_str(), &st) != 0) nvdev::MakeDeviceDirs(root, 0700);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fchmod(fd, 0600);
  close(fd);
  return true;
}

}  // namespace

RegistryStore::RegistryStore(std::string path, std::unique_ptr<ChangeCounter> counter)
    : path_(std::move(path)), counter_(std::move(counter)) {}

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& path) {
  if (!MakeStoreFile(path)) return nullptr;
  std::unique_ptr<ChangeCounter> counter = ChangeCounter::Open(path);
  if (!counter) return nullptr;
  std::unique_ptr<RegistryStore> store(new RegistryStore(path, std::move(counter)));
  if (!store->Connect()) return nullptr;
  return store;
}

bool RegistryStore::Connect() {
  if (PlannedFault(StoreStep::kOpen) != StoreFault::kNone) return false;
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_busy_timeout(db_, StoreBusyTimeoutMs());
  sqlite3_commit_hook(db_, &RegistryStore::OnCommit, this);
  // The store's pages are read where the file is mapped rather than copied into a page cache
  // of fresh memory: a program's first load reads most of the store once, and on the device
  // every fresh page of memory costs far more than mapping one the system already holds.
  bool ok = ExecRetry(db_, "PRAGMA journal_mode=WAL") &&
            ExecRetry(db_, "PRAGMA synchronous=NORMAL") &&
            ExecRetry(db_, "PRAGMA mmap_size=268435456");
  bool haveVersion = false;
  int version = ok ? QueryInt(db_, "PRAGMA user_version", &haveVersion) : 0;
  if (ok && (!haveVersion || version < kSchemaVersion)) ok = MakeSchema();
  return ok;
}

// Several programs may open a fresh device at once: this runs under the write lock and every
// statement of it tolerates a schema made meanwhile.
bool RegistryStore::MakeSchema() {
  if (!ExecRetry(db_, "BEGIN IMMEDIATE")) return false;
  uint64_t before = 0;
  uint64_t mark = counter_->MarkChangeStarted(&before);
  bool ok = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  bool haveTimes = false;
  int times = ok ? QueryInt(db_, kHasValueTimes, &haveTimes) : 0;
  ok = ok && haveTimes;
  if (ok && times == 0) ok = sqlite3_exec(db_, kAddValueTimes, nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(db_, kSetSchemaVersion, nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  counter_->MarkChangeEnded(mark);
  return ok;
}

RegistryStore::~RegistryStore() {
  for (sqlite3_stmt* s : stmts_) {
    if (s) sqlite3_finalize(s);
  }
  if (db_) sqlite3_close_v2(db_);
}

sqlite3_stmt* RegistryStore::Prepared(StmtId id) {
  if (PlannedFault(StoreStep::kPrepare) != StoreFault::kNone) return nullptr;
  sqlite3_stmt*& s = stmts_[id];
  if (!s && sqlite3_prepare_v3(db_, kSql[id], -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
                SQLITE_OK) {
    s = nullptr;
  }
  return s;
}

int RegistryStore::OnCommit(void* self) {
  RegistryStore* store = static_cast<RegistryStore*>(self);
  CommitMark* m = store->commitMark_;
  if (!m) return 0;
  // A commit planned to fail fails as SQLite fails one: the change is rolled back.
  if (PlannedFault(StoreStep::kCommit) != StoreFault::kNone) return 1;
  m->mark = store->counter_->MarkChangeStarted(&m->before);
  m->marked = true;
  return 0;
}

int RegistryStore::Changes() { return sqlite3_changes(db_); }

bool RegistryStore::OutsideTransaction() { return sqlite3_get_autocommit(db_) != 0; }

void RegistryStore::Checkpoint() {
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace nvreg
