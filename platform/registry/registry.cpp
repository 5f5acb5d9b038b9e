#include "platform/registry/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/device/device.h"

// The store: two tables in the device's registry.db. Every key and value row carries its name
// as given and the name's case fold, and is found by the fold. Rows are enumerated by rowid,
// which follows creation; writing a value again updates its row in place, so it keeps its
// place. A key's id is never given to another key, so a handle to a deleted key stays dead.
// A process keeps one connection, shared by its threads under one lock.
//
// Reads are served from a process-wide cache of keys (their sub-keys, values and times),
// filled from the store one whole key at a time. The cache stays exact through a change
// counter that every program of the device shares in registry.gen beside the store: a writer,
// holding the store's write lock and then the counter file's lock, makes the counter odd
// before its change and even (and new) after its commit. A reader uses its cache only while the counter is
// even and still the one it read before filling the cache; checking costs one load from shared
// memory, no system call.

namespace {

constexpr int64_t kRootCurrentUser = 1;
constexpr int64_t kRootLocalMachine = 2;
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
// Other programs of the device hold the write lock only for one small change at a time; a
// writer waits for its turn rather than fail.
constexpr int kBusyTimeoutMs = 60000;
constexpr int kSchemaVersion = 2;
constexpr off_t kCounterFileSize = 4096;
// Far more than the suite's whole tree; past it the cache starts afresh.
constexpr size_t kCacheLimitBytes = 32u << 20;
constexpr uint64_t kNoTag = ~uint64_t{0};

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
    // The highest key id ever given: SQLite would give the id of a deleted last key again.
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, NULL, 'HKEY_CURRENT_USER', ''), (2, NULL, 'HKEY_LOCAL_MACHINE', '');"
    "PRAGMA user_version = 2;";

enum StmtId {
  kFindKey,
  kNextKeyId,
  kSetLastKeyId,
  kInsertKey,
  kTouchKey,
  kKeyMtime,
  kLoadSubKeys,
  kLoadValues,
  kUpsertValue,
  kDeleteValue,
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
    "SELECT max(coalesce((SELECT value FROM meta WHERE name='last_key_id'), 0),"
    "           coalesce((SELECT max(id) FROM keys), 0)) + 1",
    "INSERT INTO meta(name, value) VALUES('last_key_id', ?1) "
    "ON CONFLICT(name) DO UPDATE SET value=excluded.value",
    "INSERT INTO keys(id, parent, name, fold, mtime) VALUES(?1, ?2, ?3, ?4, ?5)",
    "UPDATE keys SET mtime=?2 WHERE id=?1",
    "SELECT mtime FROM keys WHERE id=?1",
    // A key's time with its sub-keys or its values, in one statement: no row when the key
    // does not exist, one row of nulls for a key without any.
    "SELECT k.mtime, c.id, c.name, c.fold, c.mtime FROM keys k LEFT JOIN keys c ON c.parent=k.id "
    "WHERE k.id=?1 ORDER BY c.id",
    "SELECT k.mtime, v.name, v.fold, v.type, v.data FROM keys k LEFT JOIN vals v ON v.key=k.id "
    "WHERE k.id=?1 ORDER BY v.id",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND fold=?2",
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
  // registry.gen: its descriptor (also the counter's lock) and the shared counter.
  int counterFd = -1;
  void* counterMap = nullptr;
  uint64_t* counter = nullptr;
};

// An open key of this process. The path (root and folded names) lets a handle find its key
// again after the device root changed or the process forked.
struct KeyHandle {
  int64_t id = 0;
  uint64_t epoch = 0;
  int64_t root = 0;
  std::vector<std::u16string> folds;
};

// The values of one key in creation order, packed into a few buffers however many values the
// key has, with an open-addressing index by folded name.
class ValueTable {
 public:
  ValueTable() = default;
  ValueTable(const ValueTable&) = delete;
  ValueTable& operator=(const ValueTable&) = delete;
  ValueTable(ValueTable&& o) noexcept { *this = std::move(o); }
  ValueTable& operator=(ValueTable&& o) noexcept {
    entries_ = std::move(o.entries_);
    text_ = std::move(o.text_);
    chunks_ = std::move(o.chunks_);
    slots_ = std::move(o.slots_);
    fill_ = o.fill_;
    fillCapacity_ = o.fillCapacity_;
    fillUsed_ = o.fillUsed_;
    dataBytes_ = o.dataBytes_;
    garbage_ = o.garbage_;
    o.entries_.clear();
    o.text_.clear();
    o.chunks_.clear();
    o.slots_.clear();
    o.fill_ = nullptr;
    o.fillCapacity_ = o.fillUsed_ = o.dataBytes_ = o.garbage_ = 0;
    return *this;
  }

  struct Entry {
    uint32_t nameOff, nameLen, foldOff, foldLen;
    const BYTE* data;
    uint32_t dataLen;
    DWORD type;
  };

  size_t size() const { return entries_.size(); }
  const Entry& at(size_t i) const { return entries_[i]; }
  std::u16string_view Name(const Entry& e) const { return {text_.data() + e.nameOff, e.nameLen}; }
  std::u16string_view Fold(const Entry& e) const { return {text_.data() + e.foldOff, e.foldLen}; }
  const BYTE* Data(const Entry& e) const { return e.data; }
  size_t Bytes() const {
    return entries_.capacity() * sizeof(Entry) + text_.capacity() * 2 + dataBytes_ +
           slots_.capacity() * sizeof(uint32_t);
  }

  // Index of the value, or -1.
  long Find(std::u16string_view fold) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(fold) & mask;; i = (i + 1) & mask) {
      uint32_t slot = slots_[i];
      if (slot == 0) return -1;
      if (Fold(entries_[slot - 1]) == fold) return static_cast<long>(slot - 1);
    }
  }

  void Append(std::u16string_view name, std::u16string_view fold, DWORD type, const BYTE* data,
              size_t size) {
    Entry e;
    e.nameOff = static_cast<uint32_t>(text_.size());
    e.nameLen = static_cast<uint32_t>(name.size());
    text_.append(name);
    if (fold == name) {
      e.foldOff = e.nameOff;
    } else {
      e.foldOff = static_cast<uint32_t>(text_.size());
      text_.append(fold);
    }
    e.foldLen = static_cast<uint32_t>(fold.size());
    e.type = type;
    PutData(&e, data, size);
    entries_.push_back(e);
    if (entries_.size() * 2 > slots_.size()) {
      Rehash();
    } else {
      Place(entries_.size() - 1);
    }
  }

  // A new type and data in place; the value keeps its name and place.
  void Replace(size_t i, DWORD type, const BYTE* data, size_t size) {
    Entry& e = entries_[i];
    garbage_ += e.dataLen;
    e.type = type;
    PutData(&e, data, size);
    if (garbage_ > kChunkBytes && garbage_ * 2 > dataBytes_) Compact();
  }

  void Erase(size_t i) {
    garbage_ += entries_[i].dataLen;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    Rehash();
  }

 private:
  static size_t Hash(std::u16string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) h = (h ^ c) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  // Data goes into chunks that never move, so that loading a large key copies each byte once
  // and entries can point at their bytes. Chunks grow with the key, from small.
  static constexpr size_t kFirstChunkBytes = 512;
  static constexpr size_t kChunkBytes = 32768;
  void PutData(Entry* e, const BYTE* data, size_t size) {
    e->dataLen = static_cast<uint32_t>(size);
    e->data = nullptr;
    if (size == 0) return;
    BYTE* at;
    if (size > kChunkBytes / 4) {
      chunks_.emplace_back(new BYTE[size]);
      dataBytes_ += size;
      at = chunks_.back().get();
    } else {
      if (!fill_ || fillCapacity_ - fillUsed_ < size) {
        size_t capacity = fill_ ? fillCapacity_ * 2 : kFirstChunkBytes;
        if (capacity > kChunkBytes) capacity = kChunkBytes;
        if (capacity < size) capacity = size;
        chunks_.emplace_back(new BYTE[capacity]);
        dataBytes_ += capacity;
        fill_ = chunks_.back().get();
        fillCapacity_ = capacity;
        fillUsed_ = 0;
      }
      at = fill_ + fillUsed_;
      fillUsed_ += size;
    }
    std::memcpy(at, data, size);
    e->data = at;
  }
  void Place(size_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(Fold(entries_[index])) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(index + 1);
  }
  void Rehash() {
    size_t n = 8;
    while (n < entries_.size() * 2) n *= 2;
    slots_.assign(n, 0);
    for (size_t i = 0; i < entries_.size(); ++i) Place(i);
  }
  void Compact() {
    std::vector<std::unique_ptr<BYTE[]>> old = std::move(chunks_);
    chunks_.clear();
    fill_ = nullptr;
    dataBytes_ = 0;
    garbage_ = 0;
    for (Entry& e : entries_) PutData(&e, e.data, e.dataLen);
  }

  std::vector<Entry> entries_;
  std::u16string text_;  // names and folds
  std::vector<std::unique_ptr<BYTE[]>> chunks_;
  BYTE* fill_ = nullptr;  // the chunk small values go into
  size_t fillCapacity_ = 0;
  size_t fillUsed_ = 0;
  size_t dataBytes_ = 0;
  std::vector<uint32_t> slots_;  // entry index + 1; 0 is free
  size_t garbage_ = 0;           // bytes in chunks that no entry uses any more
};

// What this process knows of one key; each part is filled when first needed.
struct CachedKey {
  bool known = false;  // exists and mtime
  bool exists = false;
  int64_t mtime = 0;
  std::u16string name;  // set where the key was listed as a sub-key
  bool valuesLoaded = false;
  ValueTable values;
  bool subKeysLoaded = false;
  std::vector<int64_t> subKeys;  // in creation order
  // Sub-key lookups by fold; 0 records a name known to be missing.
  std::unordered_map<std::u16string, int64_t> children;
};

struct Cache {
  uint64_t tag = kNoTag;  // the counter value the contents belong to
  size_t bytes = 0;
  std::unordered_map<int64_t, CachedKey> keys;
};

std::mutex g_mutex;
Connection* g_conn = nullptr;
// Changes when the connection does (another device root, a forked child): handles then find
// their keys again by path.
uint64_t g_epoch = 1;
Cache g_cache;
std::unordered_map<uintptr_t, KeyHandle> g_handles;
uintptr_t g_nextHandle = 0x1000;
std::once_flag g_atforkOnce;

// ----- names -----

// The case fold of a name, as stored beside it: ICU's simple case folding, which leaves a name's
// length in code points alone.
void FoldInto(const char16_t* s, size_t n, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < n) {
    char16_t u = s[i];
    if (u < 0x80) {
      out->push_back(u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u);
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(s, i, n, c);
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (c <= 0xFFFF) {
      out->push_back(static_cast<char16_t>(c));
    } else {
      out->push_back(static_cast<char16_t>(U16_LEAD(c)));
      out->push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
}

std::u16string Fold(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  FoldInto(s.data(), s.size(), &out);
  return out;
}

// Folds a value name into a buffer kept for it (g_mutex held): a read makes no allocation.
const std::u16string& FoldedName(LPCWSTR name) {
  static std::u16string buffer;
  FoldInto(name ? name : u"", name ? std::char_traits<char16_t>::length(name) : 0, &buffer);
  return buffer;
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

// ----- the change counter -----

uint64_t LoadCounter(const Connection* c) {
  return std::atomic_ref<uint64_t>(*c->counter).load(std::memory_order_seq_cst);
}

void StoreCounter(const Connection* c, uint64_t v) {
  std::atomic_ref<uint64_t>(*c->counter).store(v, std::memory_order_seq_cst);
}

std::string CounterPath(const std::string& storePath) {
  size_t slash = storePath.find_last_of('/');
  return (slash == std::string::npos ? std::string() : storePath.substr(0, slash + 1)) +
         "registry.gen";
}

bool OpenCounter(Connection* c) {
  int fd = open(CounterPath(c->path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fchmod(fd, 0600);
  struct stat st;
  // Several programs may make the file at once; growing it to the same size twice is harmless
  // and never touches a counter already in it.
  if (fstat(fd, &st) != 0 ||
      (st.st_size < kCounterFileSize && ftruncate(fd, kCounterFileSize) != 0)) {
    close(fd);
    return false;
  }
  void* map = mmap(nullptr, kCounterFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return false;
  }
  c->counterFd = fd;
  c->counterMap = map;
  c->counter = static_cast<uint64_t*>(map);
  return true;
}

// The counter's lock: a writer takes it once it holds the store's write lock, and keeps it until
// its counter is even again, past its commit, so that no other change can commit while a reader
// could still take the counter of before it for current. Writers queue for the store's write
// lock, as before; this one is only ever held for a moment. Released by the system when its
// holder dies.
class CounterLock {
 public:
  explicit CounterLock(const Connection* c) : fd_(c->counterFd) {
    int r;
    do {
      r = flock(fd_, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    locked_ = r == 0;
  }
  ~CounterLock() {
    if (locked_) flock(fd_, LOCK_UN);
  }
  CounterLock(const CounterLock&) = delete;
  CounterLock& operator=(const CounterLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Called with g_mutex held and the counter's lock taken: marks a change as under way. A counter
// left odd by a writer that died stays odd, and changes all the same.
uint64_t MarkChangeStarted(const Connection* c, uint64_t* before) {
  *before = LoadCounter(c);
  uint64_t mark = (*before & 1) ? *before + 2 : *before + 1;
  StoreCounter(c, mark);
  return mark;
}

// ----- the cache -----

void ClearCache(uint64_t tag) {
  g_cache.keys.clear();
  g_cache.bytes = 0;
  g_cache.tag = tag;
}

// An odd counter whose lock is free was left by a writer that died within its change:
// whatever it did is committed or rolled back by now, so the counter moves on to a new even
// value rather than keep every program's cache off until the next change. A live writer's odd
// counter changes soon, so only one seen again is worth the look at the lock.
uint64_t RepairCounter(const Connection* c, uint64_t now) {
  static uint64_t lastOdd = kNoTag;
  if (now != lastOdd) {
    lastOdd = now;
    return now;
  }
  if (flock(c->counterFd, LOCK_EX | LOCK_NB) != 0) return now;
  now = LoadCounter(c);
  if (now & 1) StoreCounter(c, ++now);
  flock(c->counterFd, LOCK_UN);
  return now;
}

// At the start of every call, with g_mutex held: the cache is kept only while no other change
// has started since it was filled.
void SyncCache(const Connection* c) {
  uint64_t now = LoadCounter(c);
  if ((now & 1) == 0 && now == g_cache.tag && g_cache.bytes <= kCacheLimitBytes) return;
  if (now & 1) now = RepairCounter(c, now);
  ClearCache((now & 1) ? kNoTag : now);
}

// ----- connection -----

void CloseConnection(Connection* c) {
  if (!c) return;
  for (auto& s : c->stmts) {
    if (s) sqlite3_finalize(s);
  }
  if (c->db) sqlite3_close_v2(c->db);
  if (c->counterMap) munmap(c->counterMap, kCounterFileSize);
  if (c->counterFd >= 0) close(c->counterFd);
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
// disturb the parent's locks) and opens its own on first use, with a counter lock of its own.
// Its handles find their keys again by path.
void ForkChild() {
  g_conn = nullptr;
  ++g_epoch;
  g_mutex.unlock();
}

// Makes or upgrades the tables. Several programs may open a fresh device at once: this runs
// under the write lock and every statement of it tolerates a schema made meanwhile.
bool MakeSchema(Connection* c) {
  if (!ExecRetry(c->db, "BEGIN IMMEDIATE")) return false;
  CounterLock lock(c);
  if (!lock.locked()) {
    sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  uint64_t before = 0;
  uint64_t mark = MarkChangeStarted(c, &before);
  bool ok = sqlite3_exec(c->db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
  StoreCounter(c, mark + 1);
  return ok;
}

Connection* OpenConnection(const std::string& path) {
  std::string root = nvdev::DeviceRoot();
  struct stat st;
  if (stat(root.c_str(), &st) != 0) nvdev::MakeDirs(root, 0700);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  fchmod(fd, 0600);
  close(fd);

  auto* c = new Connection;
  c->path = path;
  if (!OpenCounter(c)) {
    CloseConnection(c);
    return nullptr;
  }
  if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    CloseConnection(c);
    return nullptr;
  }
  sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
  bool ok = ExecRetry(c->db, "PRAGMA journal_mode=WAL") &&
            ExecRetry(c->db, "PRAGMA synchronous=NORMAL");
  bool haveVersion = false;
  int version = ok ? QueryInt(c->db, "PRAGMA user_version", &haveVersion) : 0;
  if (ok && (!haveVersion || version < kSchemaVersion)) ok = MakeSchema(c);
  if (!ok) {
    CloseConnection(c);
    return nullptr;
  }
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
    ++g_epoch;
  }
  ClearCache(kNoTag);
  g_conn = OpenConnection(path);
  return g_conn;
}

// The connection for a call, with the cache made current. Called with g_mutex held.
Connection* Begin() {
  Connection* c = Conn();
  if (c) SyncCache(c);
  return c;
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

// Several reads in a row share one read transaction, taken when the first is needed: one
// snapshot, and the store's read lock taken once. A single statement needs none.
class ReadScope {
 public:
  explicit ReadScope(Connection* c) : c_(c) {}
  ~ReadScope() { End(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  void Start() {
    if (!open_ && sqlite3_get_autocommit(c_->db)) open_ = RunSimple(c_, kBeginRead);
  }
  void End() {
    if (open_) RunSimple(c_, kCommit);
    open_ = false;
  }

 private:
  Connection* c_;
  bool open_ = false;
};

// One change = one transaction under the store's write lock, announced to every program of
// the device through the counter. When this process's cache was current before the change,
// `apply` brings it up to date after a commit (returning false drops it instead); a change
// refused and rolled back leaves it as it was. Otherwise the cache is dropped.
template <class F, class A>
LONG WriteChange(Connection* c, F&& body, A&& apply) {
  if (!RunSimple(c, kBegin)) return ERROR_CANTWRITE;
  CounterLock lock(c);
  if (!lock.locked()) {
    RunSimple(c, kRollback);
    return ERROR_CANTWRITE;
  }
  uint64_t before = 0;
  uint64_t mark = MarkChangeStarted(c, &before);
  bool unchanged = false;  // rolled back for certain
  LONG r = body();
  if (r == ERROR_SUCCESS) {
    if (!RunSimple(c, kCommit)) {
      RunSimple(c, kRollback);
      r = ERROR_CANTWRITE;
    }
  } else {
    unchanged = RunSimple(c, kRollback);
  }
  StoreCounter(c, mark + 1);
  if (g_cache.tag == before && (unchanged || (r == ERROR_SUCCESS && apply()))) {
    g_cache.tag = mark + 1;
  } else {
    ClearCache(g_cache.tag == before ? mark + 1 : kNoTag);
  }
  return r;
}

// ----- reads within a write transaction, straight from the store -----

// -1: error; 0: missing; 1: found.
int FindChildInStore(Connection* c, int64_t parent, const std::u16string& fold, int64_t* id) {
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

int KeyExistsInStore(Connection* c, int64_t id, int64_t* mtime = nullptr) {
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

LONG WalkInStore(Connection* c, int64_t from, const std::vector<std::u16string>& folds,
                 size_t begin, int64_t* id) {
  int64_t cur = from;
  for (size_t i = begin; i < folds.size(); ++i) {
    int64_t next = 0;
    int r = FindChildInStore(c, cur, folds[i], &next);
    if (r < 0) return ERROR_CANTREAD;
    if (r == 0) return ERROR_FILE_NOT_FOUND;
    cur = next;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

bool Touch(Connection* c, int64_t id, int64_t now) {
  Stmt s(c, kTouchKey);
  if (!s.ok()) return false;
  s.Bind(1, id);
  s.Bind(2, now);
  return s.Step() == SQLITE_DONE;
}

// ----- reads through the cache (g_mutex held, cache synced) -----

// False on a read error.
bool LoadInfo(Connection* c, int64_t id, CachedKey& k) {
  if (k.known) return true;
  int64_t mtime = 0;
  int e = KeyExistsInStore(c, id, &mtime);
  if (e < 0) return false;
  k.known = true;
  k.exists = e > 0;
  k.mtime = mtime;
  g_cache.bytes += 64;
  return true;
}

// A text column in UTF-16. Names are nearly always plain ASCII, which is widened here rather
// than converted (and allocated) by SQLite.
void ColumnText16(sqlite3_stmt* st, int col, std::u16string* out) {
  const unsigned char* p = sqlite3_column_text(st, col);
  const int n = sqlite3_column_bytes(st, col);
  out->clear();
  for (int i = 0; i < n; ++i) {
    if (p[i] >= 0x80) {
      const void* w = sqlite3_column_text16(st, col);
      const size_t units = static_cast<size_t>(sqlite3_column_bytes16(st, col)) / 2;
      if (w) out->assign(static_cast<const char16_t*>(w), units);
      return;
    }
  }
  out->assign(p, p + n);
}

bool LoadValues(Connection* c, int64_t id, CachedKey& k) {
  if (k.valuesLoaded) return true;
  Stmt s(c, kLoadValues);
  if (!s.ok()) return false;
  s.Bind(1, id);
  bool exists = false;
  int64_t mtime = 0;
  ValueTable values;
  std::u16string name, fold;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    exists = true;
    mtime = s.Int(0);
    if (sqlite3_column_type(s.get(), 1) == SQLITE_NULL) continue;
    ColumnText16(s.get(), 1, &name);
    ColumnText16(s.get(), 2, &fold);
    const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(s.get(), 4));
    int size = sqlite3_column_bytes(s.get(), 4);
    values.Append(name, fold, static_cast<DWORD>(s.Int(3)), data, data && size > 0 ? size : 0);
  }
  if (rc != SQLITE_DONE) return false;
  k.known = true;
  k.exists = exists;
  k.mtime = mtime;
  k.values = std::move(values);
  k.valuesLoaded = true;
  g_cache.bytes += k.values.Bytes() + 64;
  return true;
}

bool LoadSubKeys(Connection* c, int64_t id, CachedKey& k) {
  if (k.subKeysLoaded) return true;
  Stmt s(c, kLoadSubKeys);
  if (!s.ok()) return false;
  s.Bind(1, id);
  bool exists = false;
  int64_t mtime = 0;
  struct Row {
    int64_t id;
    std::u16string name, fold;
    int64_t mtime;
  };
  std::vector<Row> rows;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    exists = true;
    mtime = s.Int(0);
    if (sqlite3_column_type(s.get(), 1) == SQLITE_NULL) continue;
    rows.push_back({s.Int(1), s.Text(2), s.Text(3), s.Int(4)});
  }
  if (rc != SQLITE_DONE) return false;
  k.known = true;
  k.exists = exists;
  k.mtime = mtime;
  k.children.clear();
  k.subKeys.clear();
  size_t bytes = 64;
  for (Row& row : rows) {
    CachedKey& ck = g_cache.keys[row.id];
    ck.known = ck.exists = true;
    ck.mtime = row.mtime;
    bytes += (row.name.size() + row.fold.size()) * 2 * 2 + 160;
    ck.name = std::move(row.name);
    k.subKeys.push_back(row.id);
    k.children[std::move(row.fold)] = row.id;
  }
  k.subKeysLoaded = true;
  g_cache.bytes += bytes;
  return true;
}

// -1: error; 0: missing; 1: found. With more steps to come, a lookup in the store opens the
// read transaction they will share.
int FindChild(Connection* c, ReadScope& rs, int64_t parent, const std::u16string& fold,
              bool moreToCome, int64_t* id) {
  CachedKey& p = g_cache.keys[parent];
  auto it = p.children.find(fold);
  if (it != p.children.end()) {
    *id = it->second;
    return it->second != 0 ? 1 : 0;
  }
  if (p.subKeysLoaded) return 0;
  if (moreToCome) rs.Start();
  int64_t found = 0;
  int r = FindChildInStore(c, parent, fold, &found);
  if (r < 0) return -1;
  p.children.emplace(fold, r ? found : 0);
  g_cache.bytes += fold.size() * 2 + 64;
  *id = found;
  return r;
}

// 1: exists; 0: deleted; -1: error.
int KeyExists(Connection* c, int64_t id, int64_t* mtime = nullptr) {
  CachedKey& k = g_cache.keys[id];
  if (!LoadInfo(c, id, k)) return -1;
  if (mtime) *mtime = k.mtime;
  return k.exists ? 1 : 0;
}

// Follows folded names from a key; ERROR_FILE_NOT_FOUND when one is missing.
LONG Walk(Connection* c, ReadScope& rs, int64_t from, const std::vector<std::u16string>& folds,
          size_t begin, int64_t* id) {
  int64_t cur = from;
  for (size_t i = begin; i < folds.size(); ++i) {
    int64_t next = 0;
    int r = FindChild(c, rs, cur, folds[i], i + 1 < folds.size(), &next);
    if (r < 0) return ERROR_CANTREAD;
    if (r == 0) return ERROR_FILE_NOT_FOUND;
    cur = next;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

// The error for "not found" on a key that may itself have been deleted meanwhile.
LONG MissingOr(Connection* c, int64_t key, LONG missing) {
  int e = KeyExists(c, key);
  if (e < 0) return ERROR_CANTREAD;
  return e == 0 ? ERROR_KEY_DELETED : missing;
}

// ----- handles -----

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

// The key a handle stands for (-1: a key gone from this store), its root and its path.
LONG Resolve(Connection* c, ReadScope& rs, HKEY h, int64_t* id, int64_t* root = nullptr,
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
  if (kh.epoch != g_epoch) {
    int64_t found = 0;
    LONG w = Walk(c, rs, kh.root, kh.folds, 0, &found);
    if (w == ERROR_FILE_NOT_FOUND) {
      kh.id = -1;
    } else if (w != ERROR_SUCCESS) {
      return w;
    } else {
      kh.id = found;
    }
    kh.epoch = g_epoch;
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
  kh.epoch = g_epoch;
  kh.root = root;
  kh.folds = std::move(folds);
  g_handles.emplace(v, std::move(kh));
  return reinterpret_cast<HKEY>(v);
}

void CopyName(std::u16string_view name, LPWSTR out) {
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = 0;
}

// Copies value data the way RegQueryValueExW and RegEnumValueW report it.
LONG CopyData(const BYTE* data, DWORD size, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpcbData) return ERROR_SUCCESS;
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data, size);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// After this process changed a key in the store: the cached key follows. Null when the key
// is not cached.
CachedKey* CachedEntry(int64_t id) {
  auto it = g_cache.keys.find(id);
  return it == g_cache.keys.end() ? nullptr : &it->second;
}

// The cached key a handle stands for, with its subkeys and/or its values loaded, for a call
// that only reads. Called with g_mutex held.
LONG ReadKey(HKEY h, bool subKeys, bool values, CachedKey** out) {
  Connection* c = Begin();
  if (!c) return ERROR_CANTOPEN;
  ReadScope rs(c);
  int64_t key = 0;
  LONG r = Resolve(c, rs, h, &key);
  if (r != ERROR_SUCCESS) return r;
  if (key < 0) return ERROR_KEY_DELETED;
  CachedKey& k = g_cache.keys[key];
  if ((subKeys && !LoadSubKeys(c, key, k)) || (values && !LoadValues(c, key, k))) return ERROR_CANTREAD;
  if (!k.exists) return ERROR_KEY_DELETED;
  *out = &k;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  ReadScope rs(c);
  int64_t base = 0, root = 0;
  std::vector<std::u16string> folds;
  LONG r = Resolve(c, rs, hKey, &base, &root, &folds);
  if (r != ERROR_SUCCESS) return Fail(r);
  size_t begin = folds.size();
  for (auto& n : names) folds.push_back(Fold(n));
  int64_t id = 0;
  r = base < 0 ? ERROR_KEY_DELETED : Walk(c, rs, base, folds, begin, &id);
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
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t base = 0, root = 0, id = 0;
  std::vector<std::u16string> folds;
  size_t begin = 0;
  LONG r;
  {
    ReadScope rs(c);
    r = Resolve(c, rs, hKey, &base, &root, &folds);
    if (r != ERROR_SUCCESS) return Fail(r);
    if (base < 0) return Fail(ERROR_KEY_DELETED);
    begin = folds.size();
    for (auto& n : names) folds.push_back(Fold(n));
    // Most calls find the key already there; only a missing key costs a write.
    r = Walk(c, rs, base, folds, begin, &id);
  }
  bool created = false;
  if (r == ERROR_FILE_NOT_FOUND) {
    r = WriteChange(
        c,
        [&]() -> LONG {
          int e = KeyExistsInStore(c, base);
          if (e < 0) return ERROR_CANTREAD;
          if (e == 0) return ERROR_KEY_DELETED;
          int64_t now = NowFileTime();
          int64_t cur = base;
          for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string& fold = folds[begin + i];
            int64_t next = 0;
            int f = FindChildInStore(c, cur, fold, &next);
            if (f < 0) return ERROR_CANTREAD;
            if (f == 0) {
              {
                Stmt nextId(c, kNextKeyId);
                if (!nextId.ok() || nextId.Step() != SQLITE_ROW) return ERROR_CANTWRITE;
                next = nextId.Int(0);
              }
              Stmt ins(c, kInsertKey);
              if (!ins.ok()) return ERROR_CANTWRITE;
              ins.Bind(1, next);
              ins.Bind(2, cur);
              ins.Bind(3, names[i]);
              ins.Bind(4, fold);
              ins.Bind(5, now);
              if (ins.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
              Stmt last(c, kSetLastKeyId);
              if (!last.ok()) return ERROR_CANTWRITE;
              last.Bind(1, next);
              if (last.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
              if (!Touch(c, cur, now)) return ERROR_CANTWRITE;
              created = (i + 1 == names.size());
            }
            cur = next;
          }
          id = cur;
          return ERROR_SUCCESS;
        },
        // New keys are rare: the cache starts afresh rather than follow.
        [] { return false; });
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
  std::lock_guard<std::mutex> lock(g_mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, false, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  long i = k.values.Find(FoldedName(lpValueName));
  if (i < 0) return Fail(ERROR_FILE_NOT_FOUND);
  const ValueTable::Entry& v = k.values.at(static_cast<size_t>(i));
  if (lpType) *lpType = v.type;
  r = CopyData(k.values.Data(v), v.dataLen, lpData, lpcbData);
  return r == ERROR_SUCCESS ? r : Fail(r);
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
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  {
    ReadScope rs(c);
    LONG r = Resolve(c, rs, hKey, &key);
    if (r != ERROR_SUCCESS) return Fail(r);
  }
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  const int64_t now = NowFileTime();
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        int e = KeyExistsInStore(c, key);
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
        return Touch(c, key, now) ? ERROR_SUCCESS : ERROR_CANTWRITE;
      },
      [&] {
        CachedKey* k = CachedEntry(key);
        if (!k) return true;
        if (k->known) k->mtime = now;
        if (!k->valuesLoaded) return true;
        long i = k->values.Find(fold);
        if (i >= 0) {
          // The value keeps its place and the name it was created with.
          k->values.Replace(static_cast<size_t>(i), dwType, lpData, cbData);
        } else {
          k->values.Append(name, fold, dwType, lpData, cbData);
        }
        g_cache.bytes += cbData + (name.size() + fold.size()) * 2;
        return true;
      });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::u16string fold = FoldedName(lpValueName);
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  {
    ReadScope rs(c);
    LONG r = Resolve(c, rs, hKey, &key);
    if (r != ERROR_SUCCESS) return Fail(r);
  }
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  {
    // Deleting what is not there changes nothing and needs no change that every program's
    // cache would have to follow.
    CachedKey& k = g_cache.keys[key];
    if (!LoadValues(c, key, k)) return Fail(ERROR_CANTREAD);
    if (!k.exists) return Fail(ERROR_KEY_DELETED);
    if (k.values.Find(fold) < 0) return Fail(ERROR_FILE_NOT_FOUND);
  }
  const int64_t now = NowFileTime();
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        Stmt s(c, kDeleteValue);
        if (!s.ok()) return ERROR_CANTWRITE;
        s.Bind(1, key);
        s.Bind(2, fold);
        if (s.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
        if (sqlite3_changes(c->db) == 0) {
          int e = KeyExistsInStore(c, key);
          if (e < 0) return ERROR_CANTREAD;
          return e == 0 ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        }
        return Touch(c, key, now) ? ERROR_SUCCESS : ERROR_CANTWRITE;
      },
      [&] {
        CachedKey* k = CachedEntry(key);
        if (!k) return true;
        if (k->known) k->mtime = now;
        if (!k->valuesLoaded) return true;
        long i = k->values.Find(fold);
        if (i < 0) return false;
        k->values.Erase(static_cast<size_t>(i));
        return true;
      });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  int64_t rootDummy = 0;
  if (names.empty() && IsPredefined(hKey, &rootDummy)) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t base = 0;
  {
    ReadScope rs(c);
    LONG r = Resolve(c, rs, hKey, &base);
    if (r != ERROR_SUCCESS) return Fail(r);
  }
  if (base < 0) return Fail(ERROR_KEY_DELETED);
  std::vector<std::u16string> folds;
  for (auto& n : names) folds.push_back(Fold(n));
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        int64_t id = 0;
        LONG w = WalkInStore(c, base, folds, 0, &id);
        if (w == ERROR_FILE_NOT_FOUND) {
          int e = KeyExistsInStore(c, base);
          if (e < 0) return ERROR_CANTREAD;
          return e == 0 ? ERROR_KEY_DELETED : w;
        }
        if (w != ERROR_SUCCESS) return w;
        if (id == kRootCurrentUser || id == kRootLocalMachine) return ERROR_ACCESS_DENIED;
        if (folds.empty()) {
          int e = KeyExistsInStore(c, id);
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
        if (!folds.empty() && !Touch(c, base, NowFileTime())) return ERROR_CANTWRITE;
        return ERROR_SUCCESS;
      },
      // A whole tree goes: the cache starts afresh rather than follow.
      [] { return false; });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, true, false, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  if (dwIndex >= k.subKeys.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const CachedKey& sub = g_cache.keys[k.subKeys[dwIndex]];
  if (*lpcchName < sub.name.size() + 1) return Fail(ERROR_MORE_DATA);
  CopyName(sub.name, lpName);
  *lpcchName = static_cast<DWORD>(sub.name.size());
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  ToFileTime(sub.mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName) return Fail(ERROR_INVALID_PARAMETER);
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(g_mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, false, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  if (dwIndex >= k.values.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const ValueTable::Entry& v = k.values.at(dwIndex);
  if (*lpcchValueName < v.nameLen + 1) return Fail(ERROR_MORE_DATA);
  CopyName(k.values.Name(v), lpValueName);
  *lpcchValueName = v.nameLen;
  if (lpType) *lpType = v.type;
  r = CopyData(k.values.Data(v), v.dataLen, lpData, lpcbData);
  return r == ERROR_SUCCESS ? r : Fail(r);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  std::lock_guard<std::mutex> lock(g_mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, true, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;

  DWORD maxSubKey = 0, maxValueName = 0, maxValue = 0;
  for (int64_t sub : k.subKeys) {
    DWORD len = static_cast<DWORD>(g_cache.keys[sub].name.size());
    if (len > maxSubKey) maxSubKey = len;
  }
  for (size_t i = 0; i < k.values.size(); ++i) {
    const ValueTable::Entry& v = k.values.at(i);
    if (v.nameLen > maxValueName) maxValueName = v.nameLen;
    if (v.dataLen > maxValue) maxValue = v.dataLen;
  }
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subKeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  ToFileTime(k.mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Connection* c = Begin();
  if (!c) return Fail(ERROR_CANTOPEN);
  int64_t key = 0;
  {
    ReadScope rs(c);
    LONG r = Resolve(c, rs, hKey, &key);
    if (r != ERROR_SUCCESS) return Fail(r);
  }
  // Commits are already in the log and visible to everyone; a checkpoint also syncs them into
  // the main file. Another program's reader may hold the checkpoint back, which is no failure.
  sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return ERROR_SUCCESS;
}
