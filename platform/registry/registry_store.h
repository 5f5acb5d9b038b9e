// The registry store: this process's one SQLite connection to the device's registry.db, its
// prepared statements and the change counter beside it. It knows tables and transactions, not
// keys and handles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/registry/change_counter.h"
#include "platform/registry/store_sql.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nvreg {

class RegistryStore {
 public:
  // Opens (making it when missing, mode 0600) and readies the store at path; null when it
  // cannot be opened or read.
  [[nodiscard]] static std::unique_ptr<RegistryStore> Open(const std::string& path);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] ChangeCounter& counter() { return *counter_; }
  [[nodiscard]] sqlite3* db() { return db_; }

  // The statement, prepared once and kept; null when it cannot be made ready.
  [[nodiscard]] sqlite3_stmt* Prepared(StmtId id);
  // Rows touched by the last change.
  [[nodiscard]] int Changes();
  // True unless a transaction is open.
  [[nodiscard]] bool OutsideTransaction();
  // Pushes committed changes into the store's main file, as far as readers allow.
  void Checkpoint();

  // A statement run as its own transaction commits inside its step. Armed with a CommitMark,
  // the store marks that change on the device's change counter just before it commits, with
  // the write lock held, as WriteChange does after its BEGIN; marked stays false when no commit
  // came. Null disarms.
  struct CommitMark {
    bool marked = false;
    uint64_t before = 0;
    uint64_t mark = 0;
  };
  void ArmCommitMark(CommitMark* mark) { commitMark_ = mark; }

 private:
  RegistryStore(std::string path, std::unique_ptr<ChangeCounter> counter);
  [[nodiscard]] bool Connect();
  [[nodiscard]] bool MakeSchema();
  // SQLite's commit hook; non-zero turns the commit into a rollback.
  static int OnCommit(void* self);

  std::string path_;
  std::unique_ptr<ChangeCounter> counter_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmts_[kStmtCount] = {};
  CommitMark* commitMark_ = nullptr;
};

}  // namespace nvreg
