// The registry's failure paths: a store that cannot be opened, read or written (busy past its
// time-out, a full disk, a read-only or damaged file, an I/O error) gives the documented failure
// value and last error, leaves the store as it was, and leaves no cache serving what the store
// does not hold. Faults are real where that is easy (a second connection holding the store, a
// damaged file) and planned through the store's test seam otherwise.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "platform/registry/value_batch.h"
#include "platform/testing/testing.h"

namespace {

using nvreg::StoreFault;
using nvreg::StoreStep;

// Fails the nth time (from 1; 0: every time) a step is reached while it is installed.
struct Rule {
  StoreStep step;
  int nth;
  StoreFault fault;
};

class PlannedFaults {
 public:
  explicit PlannedFaults(std::vector<Rule> rules) : state_(std::make_shared<State>()) {
    state_->rules = std::move(rules);
    state_->seen.assign(state_->rules.size(), 0);
    std::shared_ptr<State> state = state_;
    nvreg::SetStoreFaultPlan([state](StoreStep step) {
      StoreFault result = StoreFault::kNone;
      for (size_t i = 0; i < state->rules.size(); ++i) {
        const Rule& r = state->rules[i];
        if (r.step != step) continue;
        ++state->seen[i];
        if (r.nth == 0 || r.nth == state->seen[i]) result = r.fault;
      }
      return result;
    });
  }
  ~PlannedFaults() { nvreg::SetStoreFaultPlan(nullptr); }
  PlannedFaults(const PlannedFaults&) = delete;
  PlannedFaults& operator=(const PlannedFaults&) = delete;

 private:
  struct State {
    std::vector<Rule> rules;
    std::vector<int> seen;
  };
  std::shared_ptr<State> state_;
};

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

LONG SetDword(HKEY h, const std::u16string& name, DWORD v) {
  return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

LONG GetDword(HKEY h, const std::u16string& name, DWORD* v) {
  DWORD size = 4;
  *v = 0;
  return RegQueryValueExW(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
}

// Everything the store holds, read past the registry by a connection of its own.
std::string StoreDump() {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(nvdev::RegistryPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT 'k', id, parent, name, mtime FROM keys UNION ALL "
        "SELECT 'v', key, type, name, hex(data) FROM vals UNION ALL "
        "SELECT 'm', 0, value, name, '' FROM meta ORDER BY 1, 2, 4";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c) {
          const unsigned char* t = sqlite3_column_text(st, c);
          out += t ? reinterpret_cast<const char*>(t) : "-";
          out += c == 4 ? '\n' : '|';
        }
      }
      sqlite3_finalize(st);
    }
  } else {
    out = "unreadable";
  }
  sqlite3_close(db);
  return out;
}

// True when another program could take the store's write lock at once.
bool StoreFreeForWriters() {
  sqlite3* db = nullptr;
  bool free = sqlite3_open_v2(nvdev::RegistryPath().c_str(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) ==
                  SQLITE_OK;
  sqlite3_close(db);
  return free;
}

// Every registry call of this process, to a fresh device root of its own: the connection
// follows the root, so the next call opens the store anew.
void UseFreshDevice(const std::string& name) {
  std::string root = nvtest::DeviceRoot() + "/" + name;
  ASSERT_TRUE(nvdev::MakeDirs(root));
  setenv("NIMBOVA_DEVICE", root.c_str(), 1);
}

enum class Op { kSetNew, kSetExisting, kSetBoth, kDeleteValue, kCreateKey, kDeleteKey };

// One call of a change on a key holding "Kept"=1 and the sub-key "Child".
LONG RunChange(Op op, HKEY h) {
  HKEY made = nullptr;
  LONG r = ERROR_SUCCESS;
  switch (op) {
    case Op::kSetNew:
      return SetDword(h, u"Added", 2);
    case Op::kSetExisting:
      return SetDword(h, u"Kept", 2);
    case Op::kSetBoth: {
      const DWORD kept = 2, added = 3;
      const nvreg::ValueWrite both[] = {{u"Kept", REG_DWORD, reinterpret_cast<const BYTE*>(&kept), 4},
                                        {u"Added", REG_DWORD, reinterpret_cast<const BYTE*>(&added), 4}};
      return nvreg::SetValues(h, both, 2);
    }
    case Op::kDeleteValue:
      return RegDeleteValueW(h, u"Kept");
    case Op::kCreateKey:
      r = RegCreateKeyExW(h, u"New\\Deeper", 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr);
      if (r != ERROR_SUCCESS) {
        EXPECT_EQ(made, nullptr);
      }
      if (made) RegCloseKey(made);
      return r;
    case Op::kDeleteKey:
      return RegDeleteKeyW(h, u"Child");
  }
  return ERROR_INVALID_FUNCTION;
}

std::vector<std::u16string> Names(HKEY h, bool subKeys) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD cch = 64;
    LONG r = subKeys ? RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr)
                     : RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    names.emplace_back(name, cch);
  }
  return names;
}

}  // namespace

// A change that fails anywhere in its transaction reports it, and neither the store nor this
// program's cache of the key (read just before) holds any part of it.
TEST(RegistryFaults, AFailedChangeLeavesStoreAndCacheAsBefore) {
  struct Case {
    const char* what;
    Op op;
    std::vector<Rule> rules;
    LONG expected;
  };
  const Case cases[] = {
      // A single value is written by one statement that is its own transaction: it takes the
      // write lock (begin), writes (step) and commits, with no look for the key of its own.
      {"set, busy at begin", Op::kSetNew, {{StoreStep::kBegin, 1, StoreFault::kBusy}},
       ERROR_CANTWRITE},
      {"set, disk full on insert", Op::kSetNew, {{StoreStep::kStep, 1, StoreFault::kFull}},
       ERROR_CANTWRITE},
      {"set, read-only on update", Op::kSetExisting,
       {{StoreStep::kStep, 1, StoreFault::kReadOnly}}, ERROR_CANTWRITE},
      {"set, I/O error at commit", Op::kSetExisting,
       {{StoreStep::kCommit, 1, StoreFault::kIoError}}, ERROR_CANTWRITE},
      {"set new, I/O error at commit", Op::kSetNew,
       {{StoreStep::kCommit, 1, StoreFault::kIoError}}, ERROR_CANTWRITE},
      {"set, corrupt store", Op::kSetNew, {{StoreStep::kStep, 1, StoreFault::kCorrupt}},
       ERROR_CANTWRITE},
      {"set, statement not ready", Op::kSetNew, {{StoreStep::kPrepare, 1, StoreFault::kIoError}},
       ERROR_CANTWRITE},
      {"set both, disk full and the undo fails too", Op::kSetBoth,
       {{StoreStep::kStep, 2, StoreFault::kFull}, {StoreStep::kRollback, 0, StoreFault::kIoError}},
       ERROR_CANTWRITE},
      {"set both, disk full on the second value", Op::kSetBoth,
       {{StoreStep::kStep, 3, StoreFault::kFull}}, ERROR_CANTWRITE},
      {"set both, busy at commit", Op::kSetBoth, {{StoreStep::kCommit, 1, StoreFault::kBusy}},
       ERROR_CANTWRITE},
      {"set both, corrupt where it looks for the key", Op::kSetBoth,
       {{StoreStep::kStep, 1, StoreFault::kCorrupt}}, ERROR_CANTREAD},
      {"delete value, disk full", Op::kDeleteValue, {{StoreStep::kStep, 1, StoreFault::kFull}},
       ERROR_CANTWRITE},
      {"delete value, busy at commit", Op::kDeleteValue,
       {{StoreStep::kCommit, 1, StoreFault::kBusy}}, ERROR_CANTWRITE},
      {"create key, disk full on the second key", Op::kCreateKey,
       {{StoreStep::kStep, 8, StoreFault::kFull}}, ERROR_CANTWRITE},
      {"create key, read-only at commit", Op::kCreateKey,
       {{StoreStep::kCommit, 1, StoreFault::kReadOnly}}, ERROR_CANTWRITE},
      {"delete key, corrupt on the walk", Op::kDeleteKey,
       {{StoreStep::kStep, 1, StoreFault::kCorrupt}}, ERROR_CANTREAD},
      {"delete key, disk full on its values", Op::kDeleteKey,
       {{StoreStep::kStep, 2, StoreFault::kFull}}, ERROR_CANTWRITE},
      {"delete key, I/O error at commit and undo", Op::kDeleteKey,
       {{StoreStep::kCommit, 1, StoreFault::kIoError},
        {StoreStep::kRollback, 0, StoreFault::kIoError}},
       ERROR_CANTWRITE},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string path = U16("SOFTWARE\\Quelmor\\Faults\\Case" + std::to_string(n++));
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(h, u"Kept", 1), ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(h, u"Child", 0, nullptr, 0, KEY_WRITE, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    // Read once, so that the key is cached here when the change fails.
    ASSERT_EQ(Names(h, false), std::vector<std::u16string>{u"Kept"});
    ASSERT_EQ(Names(h, true), std::vector<std::u16string>{u"Child"});
    const std::string before = StoreDump();

    SetLastError(0);
    {
      PlannedFaults faults(c.rules);
      EXPECT_EQ(RunChange(c.op, h), c.expected);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.expected));
    }
    EXPECT_EQ(StoreDump(), before);
    DWORD v = 0;
    EXPECT_EQ(GetDword(h, u"Kept", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(Names(h, false), std::vector<std::u16string>{u"Kept"});
    EXPECT_EQ(Names(h, true), std::vector<std::u16string>{u"Child"});
    // Nothing of the failed change holds the store: another program writes at once, and the
    // same change made again succeeds.
    EXPECT_TRUE(StoreFreeForWriters());
    EXPECT_EQ(RunChange(c.op, h), ERROR_SUCCESS);
    EXPECT_NE(StoreDump(), before);
    RegCloseKey(h);
  }
}

// Reads that the store refuses give ERROR_CANTREAD, and what they did not read is not taken for
// missing afterwards.
TEST(RegistryFaults, AFailedReadGivesCantReadAndIsNotRemembered) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Faults\\Read", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(h, u"Value", 7), ERROR_SUCCESS);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(h, u"Sub", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);

  struct Read {
    const char* what;
    LONG (*call)(HKEY);
  };
  const Read reads[] = {
      {"query value",
       [](HKEY k) {
         DWORD v = 0;
         return GetDword(k, u"Value", &v);
       }},
      {"enumerate values",
       [](HKEY k) {
         WCHAR name[16];
         DWORD cch = 16;
         return RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
       }},
      {"enumerate sub-keys",
       [](HKEY k) {
         WCHAR name[16];
         DWORD cch = 16;
         return RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
       }},
      {"key info",
       [](HKEY k) {
         DWORD values = 0;
         return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &values, nullptr, nullptr, nullptr, nullptr);
       }},
      {"open a path",
       [](HKEY) {
         HKEY k = nullptr;
         LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Faults\\Read\\Sub", 0,
                                KEY_READ, &k);
         EXPECT_EQ(k == nullptr, r != ERROR_SUCCESS);
         if (k) RegCloseKey(k);
         return r;
       }},
  };
  const Rule faults[] = {
      {StoreStep::kStep, 0, StoreFault::kCorrupt},
      {StoreStep::kStep, 0, StoreFault::kIoError},
      {StoreStep::kPrepare, 0, StoreFault::kBusy},
  };
  int n = 0;
  for (const Read& read : reads) {
    for (const Rule& fault : faults) {
      SCOPED_TRACE(std::string(read.what) + ", fault " + std::to_string(n++ % 3));
      // A change that makes a key starts this program's cache afresh: the read goes to the store.
      HKEY dropCache = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, U16("Drop" + std::to_string(n)).c_str(), 0,
                                nullptr, 0, KEY_WRITE, nullptr, &dropCache, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(dropCache);
      SetLastError(0);
      {
        PlannedFaults planned({fault});
        EXPECT_EQ(read.call(h), ERROR_CANTREAD);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTREAD));
      }
      EXPECT_EQ(read.call(h), ERROR_SUCCESS);
    }
  }
  RegCloseKey(h);
}

// A store that cannot be opened (its file, or the change counter beside it, refused; a file that
// is no store at all) fails every call with ERROR_CANTOPEN and gives no handle; a damaged file is
// left as it was.
TEST(RegistryFaults, AStoreThatCannotBeOpenedFailsEveryCall) {
  struct Case {
    const char* what;
    std::vector<Rule> rules;
    bool damagedFile;
  };
  const Case cases[] = {
      {"file refused", {{StoreStep::kOpen, 0, StoreFault::kIoError}}, false},
      {"file read-only", {{StoreStep::kOpen, 0, StoreFault::kReadOnly}}, false},
      {"counter not mapped", {{StoreStep::kCounterMap, 0, StoreFault::kIoError}}, false},
      {"file damaged", {}, true},
  };
  const std::string damage(8192, '\x5a');
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFreshDevice("device" + std::to_string(n++));
    if (c.damagedFile) {
      FILE* f = fopen(nvdev::RegistryPath().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(fwrite(damage.data(), 1, damage.size(), f), damage.size());
      fclose(f);
    }
    PlannedFaults faults(c.rules);
    HKEY h = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, KEY_READ, &h), ERROR_CANTOPEN);
    EXPECT_EQ(h, nullptr);
    h = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &h, nullptr),
              ERROR_CANTOPEN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Value", 1), ERROR_CANTOPEN);
    DWORD v = 0;
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Value", &v), ERROR_CANTOPEN);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"SOFTWARE"), ERROR_CANTOPEN);
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_CANTOPEN);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTOPEN));
    if (c.damagedFile) {
      FILE* f = fopen(nvdev::RegistryPath().c_str(), "rb");
      ASSERT_NE(f, nullptr);
      std::string now(damage.size() + 1, '\0');
      now.resize(fread(now.data(), 1, now.size(), f));
      fclose(f);
      EXPECT_EQ(now, damage);
    }
  }
  // Once the store can be opened, calls work again.
  UseFreshDevice("healthy");
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Value", 1), ERROR_SUCCESS);
}

// Another program holding the store's write lock past the busy time-out: a change gives up with
// ERROR_CANTWRITE and writes nothing, while reads go on.
TEST(RegistryFaults, AChangeGivesUpOnAStoreHeldBusyPastItsTimeOut) {
  nvreg::SetStoreBusyTimeoutMs(100);
  UseFreshDevice("busy");
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(h, u"Value", 1), ERROR_SUCCESS);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(nvdev::RegistryPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string before = StoreDump();
  EXPECT_EQ(SetDword(h, u"Value", 2), ERROR_CANTWRITE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTWRITE));
  HKEY made = nullptr;
  EXPECT_EQ(RegCreateKeyExW(h, u"New", 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(made, nullptr);
  DWORD v = 0;
  EXPECT_EQ(GetDword(h, u"Value", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(StoreDump(), before);

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(SetDword(h, u"Value", 2), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(h, u"Value", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  RegCloseKey(h);
}

// A read transaction that cannot be ended must not leave the connection inside it: it would
// keep an old snapshot and keep this program from writing.
TEST(RegistryFaults, AReadThatCannotEndItsTransactionDoesNotStopLaterChanges) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Faults\\Deep", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  HKEY dropCache = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Drop", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &dropCache, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(dropCache);
  {
    // Opening a path not yet cached reads it in one read transaction, which then fails to end.
    PlannedFaults faults({{StoreStep::kCommit, 0, StoreFault::kIoError},
                          {StoreStep::kRollback, 0, StoreFault::kIoError}});
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Faults\\Deep", 0, KEY_READ,
                            &h),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(SetDword(h, u"Later", 3), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_EQ(GetDword(h, u"Later", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(StoreFreeForWriters());
  RegCloseKey(h);
}

// Another program may delete a key between this program's look at its cache and its write: the
// write itself finds the key gone, says so and leaves no value behind under a key that is no
// more. (The key goes here past the registry, so that this program's cache still holds it.)
TEST(RegistryFaults, AWriteIntoAKeyGoneFromTheStoreWritesNothing) {
  UseFreshDevice("gone");
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Gone", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(h, u"Kept", 1), ERROR_SUCCESS);
  DWORD v = 0;
  ASSERT_EQ(GetDword(h, u"Kept", &v), ERROR_SUCCESS);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(nvdev::RegistryPath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE fold='gone');"
                         "DELETE FROM keys WHERE fold='gone';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  const std::string before = StoreDump();

  EXPECT_EQ(SetDword(h, u"Added", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_KEY_DELETED));
  EXPECT_EQ(SetDword(h, u"Kept", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(StoreDump(), before);
  // What failed holds nothing: the next change goes through.
  EXPECT_TRUE(StoreFreeForWriters());
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"After", 3), ERROR_SUCCESS);
  RegCloseKey(h);
}
