// One prepared statement over the store's value table, as little as SQLite allows for reading it
// all, so that the figure is SQLite's own cost of the reads on this machine.
#include "platform/testing/peers/plain_read.h"

#include <sqlite3.h>

namespace peers {

long PlainRead::AllValues(const std::string& path, std::vector<std::string>* out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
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
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const int nameBytes = sqlite3_column_bytes(st, 0);
      const char* data = static_cast<const char*>(sqlite3_column_blob(st, 1));
      const int dataBytes = sqlite3_column_bytes(st, 1);
      std::string value(name ? name : "", static_cast<size_t>(nameBytes));
      if (data) value.append(data, static_cast<size_t>(dataBytes));
      out->push_back(std::move(value));
      ++rows;
    }
    if (rc != SQLITE_DONE) rows = -1;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

}  // namespace peers
