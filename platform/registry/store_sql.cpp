// Two tables in the device's registry.db. Every key and value row carries its name as given and
// the name's case fold, and is found by the fold. Rows are enumerated by rowid, which follows
// creation; writing a value again updates its row in place, so it keeps its place. A key's id
// is never given to another key, so a handle to a deleted key stays dead. A value row carries the
// time it was written, so that writing a value changes one page: a key's modification time is
// the later of its own row's (sub-keys and deletions) and its values'.
#include "platform/registry/store_sql.h"

namespace nvreg {

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  mtime INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  mtime INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);"
    "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);"
    // The highest key id ever given: SQLite would give the id of a deleted last key again.
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, NULL, 'HKEY_CURRENT_USER', ''), (2, NULL, 'HKEY_LOCAL_MACHINE', '');";

const char* const kHasValueTimes = "SELECT count(*) FROM pragma_table_info('vals') WHERE name='mtime'";
const char* const kAddValueTimes = "ALTER TABLE vals ADD COLUMN mtime INTEGER NOT NULL DEFAULT 0";
const char* const kSetSchemaVersion = "PRAGMA user_version = 3";

const char* const kSql[kStmtCount] = {
    "SELECT id FROM keys WHERE parent=?1 AND fold=?2",
    "SELECT max(coalesce((SELECT value FROM meta WHERE name='last_key_id'), 0),"
    "           coalesce((SELECT max(id) FROM keys), 0)) + 1",
    "INSERT INTO meta(name, value) VALUES('last_key_id', ?1) "
    "ON CONFLICT(name) DO UPDATE SET value=excluded.value",
    "INSERT INTO keys(id, parent, name, fold, mtime) VALUES(?1, ?2, ?3, ?4, ?5)",
    "UPDATE keys SET mtime=?2 WHERE id=?1",
    "SELECT max(k.mtime, coalesce((SELECT max(v.mtime) FROM vals v WHERE v.key=k.id), 0)) "
    "FROM keys k WHERE k.id=?1",
    "SELECT 1 FROM keys WHERE id=?1",
    // A key with its sub-keys or its values, in one statement: no row when the key does not
    // exist, one row of nulls for a key without any. A sub-key's time is read when asked for:
    // it needs its values.
    "SELECT k.mtime, c.id, c.name, c.fold FROM keys k LEFT JOIN keys c ON c.parent=k.id "
    "WHERE k.id=?1 ORDER BY c.id",
    "SELECT k.mtime, v.name, v.fold, v.type, v.data, v.mtime FROM keys k "
    "LEFT JOIN vals v ON v.key=k.id WHERE k.id=?1 ORDER BY v.id",
    // A key and every key below it, each after its parent; their values then come from one
    // pass over every value in creation order, which reads each page once instead of seeking
    // from an index into the table for every value.
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "SELECT k.id, k.parent, k.name, k.fold, k.mtime FROM keys k JOIN t ON k.id=t.id ORDER BY k.id",
    "SELECT key, name, fold, type, data, mtime FROM vals ORDER BY id",
    "INSERT INTO vals(key, name, fold, type, data, mtime) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data, "
    "mtime=excluded.mtime",
    // The same write, made only while the key exists: a single value is written in this one
    // statement as its own transaction, and a key deleted meanwhile shows as no row changed.
    // (The SELECT's WHERE also keeps SQLite from reading ON CONFLICT as part of a join.)
    "INSERT INTO vals(key, name, fold, type, data, mtime) "
    "SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data, "
    "mtime=excluded.mtime",
    "DELETE FROM vals WHERE key=?1 AND fold=?2",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM vals WHERE key IN (SELECT id FROM t)",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM keys WHERE id IN (SELECT id FROM t)",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT nv_call",
    "RELEASE nv_call",
    "ROLLBACK TO nv_call",
};

}  // namespace nvreg
