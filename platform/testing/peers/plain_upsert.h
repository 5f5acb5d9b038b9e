// The yardstick for the registry's write cost: a plain SQLite upsert of one small value into a
// database of its own, with the durability the registry store uses (WAL, synchronous NORMAL),
// so that a benchmark can set a registry write beside it in the same run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace peers {

class PlainUpsert {
 public:
  // Makes the database file at `path` with one table of named values; null when it cannot.
  [[nodiscard]] static std::unique_ptr<PlainUpsert> Open(const std::string& path);
  ~PlainUpsert();
  PlainUpsert(const PlainUpsert&) = delete;
  PlainUpsert& operator=(const PlainUpsert&) = delete;

  // Writes `value` under `name` in one statement and its own transaction.
  [[nodiscard]] bool Write(const std::string& name, uint32_t value);

 private:
  PlainUpsert() = default;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

}  // namespace peers
