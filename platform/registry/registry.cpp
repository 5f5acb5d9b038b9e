#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/device/device.h"

// The store: two tables in the device's registry.db. Every key and value row carries its name
// as given and the name's case fold, and is found by the fold. Rows are enumerated by rowid,
// which follows creation; writing a value again updates its row in place, so it keeps its
// place. A process keeps one connection, shared by its threads under one lock.

namespace {

constexpr int64_t kRootCurrentUser = 1;
constexpr int64_t kRootLocalMachine = 2;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
// Other programs of the device hold the write lock only for one small change at a time; a
// writer waits for its turn rather than fail.
constexpr int kBusyTimeoutMs = 60000;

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
    "  data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);"
    "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, NULL, 'HKEY_CURRENT_USER', ''), (2, NULL, 'HKEY_LOCAL_MACHINE', '');"
    "PRAGMA user_version = 1;";

enum StmtId {
  kFindKey,
  kInsertKey,
  kTouchKey,
  kKeyMtime,
  kGetValue,
  kUpsertValue,
  kDeleteValue,
  kEnumKey,
  kEnumValue,
  kSubKeyNames,
  kValueSizes,
  kDeleteTreeValues,
  kDeleteTreeKeys,
  kBegin,
  kBeginRead,
  kCommit,
  kRollback,
  kStmtCount
};

const char* const kSql[kStmtCount] = {
    "SELECT id FROM keys WHERE parent=?1 AND fold=?2",
    "INSERT INTO keys(parent, name, fold, mtime) VALUES(?1, ?2, ?3, ?4)",
    "UPDATE keys SET mtime=?2 WHERE id=?1",
    "SELECT mtime FROM keys WHERE id=?1",
    "SELECT type, data FROM vals WHERE key=?1 AND fold=?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND fold=?2",
    "SELECT name, mtime FROM keys WHERE parent=?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name, mtime FROM keys WHERE parent=?1",
    "SELECT name, length(data) FROM vals WHERE key=?1",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM vals WHERE key IN (SELECT id FROM t)",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM keys WHERE id IN (SELECT id FROM t)",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

struct Connection {
  sqlite3* db = nullptr;
  std::string path;
  sqlite3_stmt* stmts[kStmtCount] = {};
};

// An open key of this process. The path (root and folded names) lets a handle find its key
// again after the device root changed or the process forked.
struct KeyHandle {
  int64_t id = 0;
  uint64_t generation = 0;
  int64_t root = 0;
  std::vector<std::u16string> folds;
};

std::mutex g_mutex;
Connection* g_conn = nullptr;
uint64_t g_generation = 1;
std::unordered_map<uintptr_t, KeyHandle> g_handles;
uintptr_t g_nextHandle = 0x1000;
std::once_flag g_atforkOnce;

// ----- names -----

std::u16string Fold(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::u16string FromPtr(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Splits a key path at '\'; empty components are skipped. False when a component is too long.
bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* names) {
  names->clear();
  if (!path) return true;
  std::u16string cur;
  for (const char16_t* p = path;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (!cur.empty()) {
        if (cur.size() > kMaxKeyNameChars) return false;
        names->push_back(cur);
        cur.clear();
      }
      if (*p == 0) break;
    } else {
      cur.push_back(*p);
    }
  }
  return true;
}

int64_t NowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

void ToFileTime(int64_t v, FILETIME* ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
}

LONG Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

// ----- connection -----

void CloseConnection(Connection* c) {
  if (!c) return;
  for (auto& s : c->stmts) {
    if (s) sqlite3_finalize(s);
  }
  if (c->db) sqlite3_close_v2(c->db);
  delete c;
}

bool IsBusy(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs SQL text, waiting out other processes that hold the store busy.
bool ExecRetry(sqlite3* db, const char* sql) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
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

void ForkPrepare() { g_mutex.lock(); }
void ForkParent() { g_mutex.unlock(); }
// A child must not use its parent's connection: it forgets it (without closing, which could
// disturb the parent's locks) and opens its own on first use. Its handles find their keys again
// by path.
void ForkChild() {
  g_conn = nullptr;
  ++g_generation;
  g_mutex.unlock();
}

Connection* OpenConnection(const std::string& path) {
  std::string root = nvdev::DeviceRoot();
  struct stat st;
  if (stat(root.c_str(), &st) != 0) nvdev::MakeDirs(root, 0700);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  fchmod(fd, 0600);
  close(fd);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  bool ok = ExecRetry(db, "PRAGMA journal_mode=WAL") && ExecRetry(db, "PRAGMA synchronous=NORMAL");
  bool haveVersion = false;
  int version = ok ? QueryInt(db, "PRAGMA user_version", &haveVersion) : 0;
  if (ok && (!haveVersion || version < 1)) {
    // Several programs may open a fresh device at once: the schema is made under the write lock
    // and every statement of it tolerates a schema made meanwhile.
    ok = ExecRetry(db, "BEGIN IMMEDIATE");
    if (ok) {
      ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
      ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  if (!ok) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto* c = new Connection;
  c->db = db;
  c->path = path;
  return c;
}

// Called with g_mutex held. The connection follows the device root, which tests change.
Connection* Conn() {
  std::call_once(g_atforkOnce, [] { pthread_atfork(ForkPrepare, ForkParent, ForkChild); });
  std::string path = nvdev::RegistryPath();
  if (g_conn && g_conn->path == path) return g_conn;
  if (g_conn) {
    CloseConnection(g_conn);
    g_conn = nullptr;
    ++g_generation;
  }
  g_conn = OpenConnection(path);
  return g_conn;
}

// A cached statement, reset and with its bindings cleared when the scope ends.
class Stmt {
 public:
  Stmt(Connection* c, StmtId id) {
    sqlite3_stmt*& s = c->stmts[id];
    if (!s) {
      if (sqlite3_prepare_v3(c->db, kSql[id], -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
          SQLITE_OK) {
        s = nullptr;
      }
    }
    st_ = s;
  }
  ~Stmt() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  void Bind(int i, const std::u16string& s) {
    sqlite3_bind_text16(st_, i, s.data(), static_cast<int>(s.size() * 2), SQLITE_STATIC);
  }
  void BindBlob(int i, const void* p, int n) {
    // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
    static const char kEmpty = 0;
    sqlite3_bind_blob(st_, i, p ? p : &kEmpty, n, SQLITE_STATIC);
  }
  // SQLITE_ROW, SQLITE_DONE or an error. Waits out a busy store.
  int Step() {
    auto deadline = std::chrono::steady_clock::time_point{};
    for (;;) {
      int rc = sqlite3_step(st_);
      if (!IsBusy(rc)) return rc;
      auto now = std::chrono::steady_clock::now();
      if (deadline == std::chrono::steady_clock::time_point{}) {
        deadline = now + std::chrono::milliseconds(kBusyTimeoutMs);
      } else if (now > deadline) {
        return rc;
      }
      sqlite3_reset(st_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::u16string Text(int col) {
    const void* p = sqlite3_column_text16(st_, col);
    int n = sqlite3_column_bytes16(st_, col);
    if (!p) return std::u16string();
    return std::u16string(static_cast<const char16_t*>(p), static_cast<size_t>(n) / 2);
  }
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

bool RunSimple(Connection* c, StmtId id) {
  Stmt s(c, id);
  return s.ok() && s.Step() == SQLITE_DONE;
}

// One change = one transaction under the store's write lock.
template <class F>
LONG WriteChange(Connection* c, F&& body) {
  if (!RunSimple(c, kBegin)) return ERROR_CANTWRITE;
  LONG r = body();
  if (r == ERROR_SUCCESS) {
    if (!RunSimple(c, kCommit)) {
      RunSimple(c, kRollback);
      r = ERROR_CANTWRITE;
    }
  } else {
    RunSimple(c, kRollback);
  }
  return r;
}

// -1: error; 0: missing; 1: found.
int FindChild(Connection* c, int64_t parent, const std::u16string& fold, int64_t* id) {
  Stmt s(c, kFindKey);
  if (!s.ok()) return -1;
  s.Bind(1, parent);
  s.Bind(2, fold);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *id = s.Int(0);
    return 1;
  }
  return rc == SQLITE_DONE ? 0 : -1;
}

int KeyExists(Connection* c, int64_t id, int64_t* mtime = nullptr) {
  Stmt s(c, kKeyMtime);
  if (!s.ok()) return -1;
  s.Bind(1, id);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    if (mtime) *mtime = s.Int(0);
    return 1;
  }
  return rc == SQLITE_DONE ? 0 : -1;
}

bool Touch(Connection* c, int64_t id) {
  Stmt s(c, kTouchKey);
  if (!s.ok()) return false;
  s.Bind(1, id);
  s.Bind(2, NowFileTime());
  return s.Step() == SQLITE_DONE;
}

LONG WalkSteps(Connection* c, int64_t from, const std::vector<std::u16string>& folds,
               size_t begin, int64_t* id);

// Follows folded names from a key; ERROR_FILE_NOT_FOUND when one is missing. Several steps
// share one read transaction, which saves taking the store's read lock for each.
LONG Walk(Connection* c, int64_t from, const std::vector<std::u16string>& folds, size_t begin,
          int64_t* id) {
  bool ownTxn = folds.size() > begin + 1 && sqlite3_get_autocommit(c->db) &&
                RunSimple(c, kBeginRead);
  LONG r = WalkSteps(c, from, folds, begin, id);
  if (ownTxn) RunSimple(c, kCommit);
  return r;
}

LONG WalkSteps(Connection* c, int64_t from, const std::vector<std::u16string>& folds,
               size_t begin, int64_t* id) {
  int64_t cur = from;
  for (size_t i = begin; i < folds.size(); ++i) {
    int64_t next = 0;
    int r = FindChild(c, cur, folds[i], &next);
    if (r < 0) return ERROR_CANTREAD;
    if (r == 0) return ERROR_FILE_NOT_FOUND;
    cur = next;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

bool IsPredefined(HKEY h, int64_t* root) {
  if (h == HKEY_CURRENT_USER) {
    *root = kRootCurrentUser;
    return true;
  }
  if (h == HKEY_LOCAL_MACHINE) {
    *root = kRootLocalMachine;
    return true;
  }
  return false;
}

// The key a handle stands for, its root and its path. Called with g_mutex held.
LONG Resolve(Connection* c, HKEY h, int64_t* id, int64_t* root = nullptr,
             std::vector<std::u16string>* folds = nullptr) {
  int64_t r = 0;
  if (IsPredefined(h, &r)) {
    *id = r;
    if (root) *root = r;
    if (folds) folds->clear();
    return ERROR_SUCCESS;
  }
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  KeyHandle& kh = it->second;
  if (kh.generation != g_generation) {
    int64_t found = 0;
    LONG w = Walk(c, kh.root, kh.folds, 0, &found);
    if (w == ERROR_FILE_NOT_FOUND) {
      // Keep the handle pointing at nothing: its key is gone in this store.
      kh.id = -1;
    } else if (w != ERROR_SUCCESS) {
      return w;
    } else {
      kh.id = found;
    }
    kh.generation = g_generation;
  }
  *id = kh.id;
  if (root) *root = kh.root;
  if (folds) *folds = kh.folds;
  return ERROR_SUCCESS;
}

HKEY NewKeyHandle(int64_t id, int64_t root, std::vector<std::u16string> folds) {
  uintptr_t v = g_nextHandle;
  g_nextHandle += 4;
  KeyHandle kh;
  kh.id = id;
  kh.generation = g_generation;
  kh.root = root;
  kh.folds = std::move(folds);
  g_handles.emplace(v, std::move(kh));
  return reinterpret_cast<HKEY>(v);
}

// The error for "not found" on a key that may itself have been deleted meanwhile.
LONG MissingOr(Connection* c, int64_t key, LONG missing) {
  int e = KeyExists(c, key);
  if (e < 0) return ERROR_CANTREAD;
  return e == 0 ? ERROR_KEY_DELETED : missing;
}

void CopyName(const std::u16string& name, LPWSTR out) {
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = 0;
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t base = 0, root = 0;
  std::vector<std::u16string> folds;
  LONG r = Resolve(c, hKey, &base, &root, &folds);
  if (r != ERROR_SUCCESS) return Fail(r);
  size_t begin = folds.size();
  for (auto& n : names) folds.push_back(Fold(n));
  int64_t id = 0;
  r = base < 0 ? ERROR_KEY_DELETED : Walk(c, base, folds, begin, &id);
  if (r == ERROR_FILE_NOT_FOUND) r = MissingOr(c, base, r);
  if (r == ERROR_SUCCESS && begin == folds.size() && base > kRootLocalMachine) {
    int e = KeyExists(c, base);
    if (e <= 0) r = e < 0 ? ERROR_CANTREAD : ERROR_KEY_DELETED;
  }
  if (r != ERROR_SUCCESS) return Fail(r);
  *phkResult = NewKeyHandle(id, root, std::move(folds));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                     LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t base = 0, root = 0;
  std::vector<std::u16string> folds;
  LONG r = Resolve(c, hKey, &base, &root, &folds);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (base < 0) return Fail(ERROR_KEY_DELETED);
  size_t begin = folds.size();
  for (auto& n : names) folds.push_back(Fold(n));

  // Most calls find the key already there; only a missing key costs a write.
  int64_t id = 0;
  r = Walk(c, base, folds, begin, &id);
  bool created = false;
  if (r == ERROR_FILE_NOT_FOUND) {
    r = WriteChange(c, [&]() -> LONG {
      int e = KeyExists(c, base);
      if (e < 0) return ERROR_CANTREAD;
      if (e == 0) return ERROR_KEY_DELETED;
      int64_t cur = base;
      for (size_t i = 0; i < names.size(); ++i) {
        const std::u16string& fold = folds[begin + i];
        int64_t next = 0;
        int f = FindChild(c, cur, fold, &next);
        if (f < 0) return ERROR_CANTREAD;
        if (f == 0) {
          Stmt ins(c, kInsertKey);
          if (!ins.ok()) return ERROR_CANTWRITE;
          ins.Bind(1, cur);
          ins.Bind(2, names[i]);
          ins.Bind(3, fold);
          ins.Bind(4, NowFileTime());
          if (ins.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
          next = sqlite3_last_insert_rowid(c->db);
          if (!Touch(c, cur)) return ERROR_CANTWRITE;
          created = (i + 1 == names.size());
        }
        cur = next;
      }
      id = cur;
      return ERROR_SUCCESS;
    });
  }
  if (r != ERROR_SUCCESS) return Fail(r);
  *phkResult = NewKeyHandle(id, root, std::move(folds));
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  int64_t root = 0;
  if (IsPredefined(hKey, &root)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_handles.erase(reinterpret_cast<uintptr_t>(hKey)) == 0) return Fail(ERROR_INVALID_HANDLE);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string fold = Fold(FromPtr(lpValueName));
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  Stmt s(c, kGetValue);
  if (!s.ok()) return Fail(ERROR_CANTREAD);
  s.Bind(1, key);
  s.Bind(2, fold);
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Fail(MissingOr(c, key, ERROR_FILE_NOT_FOUND));
  if (rc != SQLITE_ROW) return Fail(ERROR_CANTREAD);
  DWORD type = static_cast<DWORD>(s.Int(0));
  const void* data = sqlite3_column_blob(s.get(), 1);
  DWORD size = static_cast<DWORD>(sqlite3_column_bytes(s.get(), 1));
  if (lpType) *lpType = type;
  if (!lpcbData) return ERROR_SUCCESS;
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return Fail(ERROR_MORE_DATA);
    }
    if (size) std::memcpy(lpData, data, size);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (!lpData && cbData) return Fail(ERROR_INVALID_PARAMETER);
  if (dwType == REG_DWORD && cbData != 4) return Fail(ERROR_INVALID_PARAMETER);
  if (cbData > 0x7FFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string name = FromPtr(lpValueName);
  if (name.size() > kMaxValueNameChars) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string fold = Fold(name);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  r = WriteChange(c, [&]() -> LONG {
    int e = KeyExists(c, key);
    if (e < 0) return ERROR_CANTREAD;
    if (e == 0) return ERROR_KEY_DELETED;
    Stmt s(c, kUpsertValue);
    if (!s.ok()) return ERROR_CANTWRITE;
    s.Bind(1, key);
    s.Bind(2, name);
    s.Bind(3, fold);
    s.Bind(4, static_cast<int64_t>(dwType));
    s.BindBlob(5, lpData, static_cast<int>(cbData));
    if (s.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    return Touch(c, key) ? ERROR_SUCCESS : ERROR_CANTWRITE;
  });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string fold = Fold(FromPtr(lpValueName));
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  r = WriteChange(c, [&]() -> LONG {
    Stmt s(c, kDeleteValue);
    if (!s.ok()) return ERROR_CANTWRITE;
    s.Bind(1, key);
    s.Bind(2, fold);
    if (s.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    if (sqlite3_changes(c->db) == 0) return MissingOr(c, key, ERROR_FILE_NOT_FOUND);
    return Touch(c, key) ? ERROR_SUCCESS : ERROR_CANTWRITE;
  });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  int64_t rootDummy = 0;
  if (names.empty() && IsPredefined(hKey, &rootDummy)) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t base = 0;
  LONG r = Resolve(c, hKey, &base);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (base < 0) return Fail(ERROR_KEY_DELETED);
  std::vector<std::u16string> folds;
  for (auto& n : names) folds.push_back(Fold(n));
  r = WriteChange(c, [&]() -> LONG {
    int64_t id = 0;
    LONG w = Walk(c, base, folds, 0, &id);
    if (w == ERROR_FILE_NOT_FOUND) return MissingOr(c, base, w);
    if (w != ERROR_SUCCESS) return w;
    if (id == kRootCurrentUser || id == kRootLocalMachine) return ERROR_ACCESS_DENIED;
    if (folds.empty()) {
      int e = KeyExists(c, id);
      if (e <= 0) return e < 0 ? ERROR_CANTREAD : ERROR_KEY_DELETED;
    }
    {
      Stmt v(c, kDeleteTreeValues);
      if (!v.ok()) return ERROR_CANTWRITE;
      v.Bind(1, id);
      if (v.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    }
    {
      Stmt k(c, kDeleteTreeKeys);
      if (!k.ok()) return ERROR_CANTWRITE;
      k.Bind(1, id);
      if (k.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    }
    if (!folds.empty() && !Touch(c, base)) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
  });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  Stmt s(c, kEnumKey);
  if (!s.ok()) return Fail(ERROR_CANTREAD);
  s.Bind(1, key);
  s.Bind(2, static_cast<int64_t>(dwIndex));
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Fail(MissingOr(c, key, ERROR_NO_MORE_ITEMS));
  if (rc != SQLITE_ROW) return Fail(ERROR_CANTREAD);
  std::u16string name = s.Text(0);
  if (*lpcchName < name.size() + 1) return Fail(ERROR_MORE_DATA);
  CopyName(name, lpName);
  *lpcchName = static_cast<DWORD>(name.size());
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  ToFileTime(s.Int(1), lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName) return Fail(ERROR_INVALID_PARAMETER);
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  Stmt s(c, kEnumValue);
  if (!s.ok()) return Fail(ERROR_CANTREAD);
  s.Bind(1, key);
  s.Bind(2, static_cast<int64_t>(dwIndex));
  int rc = s.Step();
  if (rc == SQLITE_DONE) return Fail(MissingOr(c, key, ERROR_NO_MORE_ITEMS));
  if (rc != SQLITE_ROW) return Fail(ERROR_CANTREAD);
  std::u16string name = s.Text(0);
  if (*lpcchValueName < name.size() + 1) return Fail(ERROR_MORE_DATA);
  CopyName(name, lpValueName);
  *lpcchValueName = static_cast<DWORD>(name.size());
  if (lpType) *lpType = static_cast<DWORD>(s.Int(1));
  const void* data = sqlite3_column_blob(s.get(), 2);
  DWORD size = static_cast<DWORD>(sqlite3_column_bytes(s.get(), 2));
  if (lpcbData) {
    if (lpData) {
      if (*lpcbData < size) {
        *lpcbData = size;
        return Fail(ERROR_MORE_DATA);
      }
      if (size) std::memcpy(lpData, data, size);
    }
    *lpcbData = size;
  }
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  int64_t mtime = 0;
  int e = KeyExists(c, key, &mtime);
  if (e < 0) return Fail(ERROR_CANTREAD);
  if (e == 0) return Fail(ERROR_KEY_DELETED);

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  {
    Stmt s(c, kSubKeyNames);
    if (!s.ok()) return Fail(ERROR_CANTREAD);
    s.Bind(1, key);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ++subKeys;
      sqlite3_column_text16(s.get(), 0);
      DWORD len = static_cast<DWORD>(sqlite3_column_bytes16(s.get(), 0) / 2);
      if (len > maxSubKey) maxSubKey = len;
    }
    if (rc != SQLITE_DONE) return Fail(ERROR_CANTREAD);
  }
  {
    Stmt s(c, kValueSizes);
    if (!s.ok()) return Fail(ERROR_CANTREAD);
    s.Bind(1, key);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ++values;
      sqlite3_column_text16(s.get(), 0);
      DWORD len = static_cast<DWORD>(sqlite3_column_bytes16(s.get(), 0) / 2);
      if (len > maxValueName) maxValueName = len;
      DWORD size = static_cast<DWORD>(s.Int(1));
      if (size > maxValue) maxValue = size;
    }
    if (rc != SQLITE_DONE) return Fail(ERROR_CANTREAD);
  }
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  ToFileTime(mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Conn();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  LONG r = Resolve(c, hKey, &key);
  if (r != ERROR_SUCCESS) return Fail(r);
  // Commits are already in the log and visible to everyone; a checkpoint also syncs them into
  // the main file. Another program's reader may hold the checkpoint back, which is no failure.
  sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return ERROR_SUCCESS;
}
