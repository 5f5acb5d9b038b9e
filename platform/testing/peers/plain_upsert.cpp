// Kept as small as SQLite allows: one prepared statement run in autocommit mode, so that the
// figure is SQLite's own cost of a durable small write on this machine.
#include "platform/testing/peers/plain_upsert.h"

#include <sqlite3.h>

namespace peers {

std::unique_ptr<PlainUpsert> PlainUpsert::Open(const std::string& path) {
  std::unique_ptr<PlainUpsert> p(new PlainUpsert);
  if (sqlite3_open_v2(path.c_str(), &p->db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return nullptr;
  }
  const char* setup =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
      "  data BLOB NOT NULL);"
      "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(name);";
  if (sqlite3_exec(p->db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  const char* sql =
      "INSERT INTO vals(name, data) VALUES(?1, ?2) "
      "ON CONFLICT(name) DO UPDATE SET data=excluded.data";
  if (sqlite3_prepare_v3(p->db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &p->upsert_, nullptr) !=
      SQLITE_OK) {
    return nullptr;
  }
  return p;
}

PlainUpsert::~PlainUpsert() {
  if (upsert_) sqlite3_finalize(upsert_);
  if (db_) sqlite3_close_v2(db_);
}

bool PlainUpsert::Write(const std::string& name, uint32_t value) {
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(upsert_, 2, &value, sizeof value, SQLITE_TRANSIENT);
  return sqlite3_step(upsert_) == SQLITE_DONE;
}

}  // namespace peers
