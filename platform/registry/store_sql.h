// The SQL of the registry store: its tables and every statement the registry runs, kept in one
// place so that the schema and the statements that rely on it are read together.
#pragma once

#include <cstdint>

namespace nvreg {

constexpr int64_t kRootCurrentUser = 1;
constexpr int64_t kRootLocalMachine = 2;
constexpr int kSchemaVersion = 3;

// Makes or upgrades the tables; every statement tolerates a schema made meanwhile.
extern const char* const kSchema;
// Stores made before values carried their own write time gain the column.
extern const char* const kHasValueTimes;
extern const char* const kAddValueTimes;
extern const char* const kSetSchemaVersion;

enum StmtId {
  kFindKey,
  kNextKeyId,
  kSetLastKeyId,
  kInsertKey,
  kTouchKey,
  kKeyMtime,
  kKeyExists,
  kLoadSubKeys,
  kLoadValues,
  kLoadTreeKeys,
  kLoadAllValues,
  kUpsertValue,
  kUpsertValueOfKey,
  kDeleteValue,
  kDeleteTreeValues,
  kDeleteTreeKeys,
  kBegin,
  kBeginRead,
  kCommit,
  kRollback,
  // The nested change of one call inside a change group (change_group.h).
  kSavepoint,
  kReleaseSavepoint,
  kRollbackToSavepoint,
  kStmtCount
};

extern const char* const kSql[kStmtCount];

}  // namespace nvreg
