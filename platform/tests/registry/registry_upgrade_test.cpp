// A device keeps its registry across updates of the suite: a store written before values carried
// their own write time is upgraded in place the first time a program opens it, and everything it
// held reads back the same (values, their order and bytes, key and sub-key times, ids given).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace {

// Key times as the store keeps them: FILETIME ticks.
constexpr int64_t kSoftwareTime = 133000000000000000LL;
constexpr int64_t kAppTime = 133100000000000000LL;
constexpr int64_t kChildTime = 133200000000000000LL;

// The store as programs of the version before wrote it: no write time on a value row, the key's
// time only in its own row, schema version 2.
const char* const kVersion2Store =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL,"
    "  fold TEXT NOT NULL, mtime INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX keys_by_name ON keys(parent, fold);"
    "CREATE INDEX keys_by_parent ON keys(parent);"
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
    "  fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX vals_by_name ON vals(key, fold);"
    "CREATE INDEX vals_by_key ON vals(key);"
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT INTO keys(id, parent, name, fold) VALUES"
    "  (1, NULL, 'HKEY_CURRENT_USER', ''), (2, NULL, 'HKEY_LOCAL_MACHINE', '');"
    "INSERT INTO keys VALUES(3, 1, 'Software', 'software', 133000000000000000);"
    "INSERT INTO keys VALUES(4, 3, 'OldApp', 'oldapp', 133100000000000000);"
    "INSERT INTO keys VALUES(6, 4, 'Child', 'child', 133200000000000000);"
    // Key 5 was made and deleted: its id is never given again.
    "INSERT INTO meta VALUES('last_key_id', 6);"
    "INSERT INTO vals(key, name, fold, type, data) VALUES"
    "  (4, 'Zeta', 'zeta', 4, x'2A000000'),"
    "  (4, 'CityName', 'cityname', 1, x'4F00730000000000'),"
    "  (4, 'Blob', 'blob', 3, x'00FF10'),"
    "  (4, 'Alpha', 'alpha', 4, x'07000000'),"
    "  (6, 'Inner', 'inner', 4, x'01000000');"
    "PRAGMA user_version = 2;";

void ExecOnStore(const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(nvdev::RegistryPath().c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

int64_t QueryStore(const char* sql) {
  sqlite3* db = nullptr;
  int64_t v = -1;
  if (sqlite3_open_v2(nvdev::RegistryPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return v;
}

int64_t Ticks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<Value> AllValues(HKEY h) {
  std::vector<Value> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD nameLength = 64, type = 0;
    BYTE data[64];
    DWORD size = sizeof data;
    if (RegEnumValueW(h, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out.push_back({std::u16string(name, nameLength), type, std::vector<BYTE>(data, data + size)});
  }
  return out;
}

int64_t KeyTime(HKEY h) {
  FILETIME ft = {};
  EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, &ft),
            ERROR_SUCCESS);
  return Ticks(ft);
}

TEST(RegistryUpgrade, StoreOfTheVersionBeforeIsUpgradedInPlaceWithNothingLost) {
  // A device root of its own, with no store yet: the connection follows the root.
  const std::string root = nvtest::DeviceRoot() + "/version2";
  ASSERT_TRUE(nvdev::MakeDirs(root));
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
  ExecOnStore(kVersion2Store);
  ASSERT_EQ(QueryStore("PRAGMA user_version"), 2);

  HKEY app = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\OLDAPP", 0, KEY_READ, &app),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryStore("PRAGMA user_version"), 3);
  EXPECT_EQ(QueryStore("SELECT count(*) FROM pragma_table_info('vals') WHERE name='mtime'"), 1);

  // Every value, in the order it was made, with its type and bytes.
  const std::vector<Value> values = AllValues(app);
  const std::vector<Value> expected = {
      {u"Zeta", REG_DWORD, {0x2A, 0, 0, 0}},
      {u"CityName", REG_SZ, {'O', 0, 's', 0, 0, 0, 0, 0}},
      {u"Blob", REG_BINARY, {0x00, 0xFF, 0x10}},
      {u"Alpha", REG_DWORD, {7, 0, 0, 0}},
  };
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].name) << i;
    EXPECT_EQ(values[i].type, expected[i].type) << i;
    EXPECT_EQ(values[i].data, expected[i].data) << i;
  }

  // Key times: the key's own, and a sub-key's as listed and as opened.
  EXPECT_EQ(KeyTime(app), kAppTime);
  WCHAR name[32];
  DWORD nameLength = 32;
  FILETIME childTime = {};
  ASSERT_EQ(RegEnumKeyExW(app, 0, name, &nameLength, nullptr, nullptr, nullptr, &childTime),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, nameLength), u"Child");
  EXPECT_EQ(Ticks(childTime), kChildTime);
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(KeyTime(software), kSoftwareTime);
  HKEY child = nullptr;
  ASSERT_EQ(RegOpenKeyExW(app, u"Child", 0, KEY_READ, &child), ERROR_SUCCESS);
  EXPECT_EQ(KeyTime(child), kChildTime);
  DWORD inner = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(child, u"INNER", nullptr, nullptr, reinterpret_cast<BYTE*>(&inner),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(inner, 1u);

  // The upgraded store takes writes: a value written now moves its key's time, keeps the other
  // values' places, and a new key never takes the id of the one deleted before the upgrade.
  const DWORD nine = 9;
  ASSERT_EQ(RegSetValueExW(app, u"zeta", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nine), 4),
            ERROR_SUCCESS);
  EXPECT_GT(KeyTime(app), kAppTime);
  EXPECT_EQ(AllValues(app).front().name, u"Zeta");
  HKEY made = nullptr;
  ASSERT_EQ(RegCreateKeyExW(app, u"Newer", 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryStore("SELECT id FROM keys WHERE fold='newer'"), 7);

  RegCloseKey(made);
  RegCloseKey(child);
  RegCloseKey(software);
  RegCloseKey(app);
}

}  // namespace
