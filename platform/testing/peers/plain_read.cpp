// One prepared statement over the store's value table, as little as SQLite allows for reading it
// all, so that the figure is SQLite's own cost of the reads on this machine.
#include "platform/testing/peers/plain_read.h"

#include <sqlite3.h>

#include <cctype>

namespace peers {

long PlainRead::AllValues(const std::string& path, std::vector<std::string>* out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle that has to be closed; closing null does
    // nothing.
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  long rows = -1;
  if (sqlite3_prepare_v2(db, "SELECT name, data FROM vals ORDER BY key, id", -1, &st, nullptr) ==
      SQLITE_OK) {
    rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // The text is asked for before its length, so that the length is that of the UTF-8 form.
      // Both column pointers last only until the next step, hence the copy into `value`.
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const int nameBytes = sqlite3_column_bytes(st, 0);
      const char* data = static_cast<const char*>(sqlite3_column_blob(st, 1));
      const int dataBytes = sqlite3_column_bytes(st, 1);
      std::string value(name ? name : "", static_cast<size_t>(nameBytes));
      // SQLite gives a null pointer for a blob of no bytes; the entry then holds the name alone.
      if (data) value.append(data, static_cast<size_t>(dataBytes));
      out->push_back(std::move(value));
      ++rows;
    }
    // The loop also ends on an error, and a partial count must not pass for the whole table. Rows
    // already appended stay in `out`.
    if (rc != SQLITE_DONE) rows = -1;
  }
  // The statement goes first, since sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

namespace {

// The id of the key at the path below HKEY_CURRENT_USER (id 1), or -1.
long long FindKey(sqlite3_stmt* find, const std::string& keyPath) {
  // Each part of the path is looked up under the id found for the part before it: for
  // "Software\Apps", "software" is sought under 1, then "apps" under the id that gave. An empty
  // path returns 1.
  long long id = 1;
  size_t begin = 0;
  // For "A\B" (size 3) `begin` goes 0, 2, 4 and the loop stops; a path ending in a backslash gets
  // one more, empty part, which is skipped below.
  while (begin <= keyPath.size()) {
    size_t end = keyPath.find('\\', begin);
    if (end == std::string::npos) end = keyPath.size();
    std::string fold = keyPath.substr(begin, end - begin);
    for (char& c : fold) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    begin = end + 1;
    if (fold.empty()) continue;
    // A statement that has been stepped refuses new bindings until it is reset.
    sqlite3_reset(find);
    sqlite3_bind_int64(find, 1, id);
    sqlite3_bind_text(find, 2, fold.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find) != SQLITE_ROW) return -1;
    id = sqlite3_column_int64(find, 0);
  }
  return id;
}

// Both statements are prepared once and run again for each key. Values come out in the order of
// `keys`, then by id, so a key named twice is read twice.
long ReadKeyValues(sqlite3* db, const std::vector<std::string>& keys,
                   std::vector<std::string>* out) {
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* values = nullptr;
  long rows = -1;
  if (sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=?1 AND fold=?2", -1, &find,
                         nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT name, data FROM vals WHERE key=?1 ORDER BY id", -1, &values,
                         nullptr) == SQLITE_OK) {
    rows = 0;
    for (const std::string& keyPath : keys) {
      const long long id = FindKey(find, keyPath);
      // One missing key fails the whole call, though values of the keys before it remain in `out`.
      if (id < 0) {
        rows = -1;
        break;
      }
      sqlite3_reset(values);
      sqlite3_bind_int64(values, 1, id);
      int rc;
      while ((rc = sqlite3_step(values)) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(values, 0));
        const int nameBytes = sqlite3_column_bytes(values, 0);
        const char* data = static_cast<const char*>(sqlite3_column_blob(values, 1));
        const int dataBytes = sqlite3_column_bytes(values, 1);
        std::string value(name ? name : "", static_cast<size_t>(nameBytes));
        if (data) value.append(data, static_cast<size_t>(dataBytes));
        out->push_back(std::move(value));
        ++rows;
      }
      if (rc != SQLITE_DONE) {
        rows = -1;
        break;
      }
    }
  }
  // Either may be null when its prepare failed, which finalize accepts. Ending both here leaves no
  // statement open for the caller's COMMIT and close.
  sqlite3_finalize(find);
  sqlite3_finalize(values);
  return rows;
}

}  // namespace

long PlainRead::KeyValues(const std::string& path, const std::vector<std::string>& keys,
                          std::vector<std::string>* out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  long rows = -1;
  // Without the transaction each statement could see a different state of the store if another
  // process wrote between them.
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
    rows = ReadKeyValues(db, keys, out);
    (void)sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace peers
