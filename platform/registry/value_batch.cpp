// The batch write of value_batch.h, and so every value write (RegSetValueExW is a batch of one):
// each value checked before any is written, the upserts inside one WriteChange (a single value
// in one statement of its own), and the process's cache brought up to date value by value after
// the commit.
#include "platform/registry/value_batch.h"

#include <sqlite3.h>
#include <time.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/cached_reads.h"
#include "platform/registry/key_names.h"
#include "platform/registry/read_scope.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"
#include "platform/registry/store_faults.h"
#include "platform/registry/store_queries.h"
#include "platform/registry/write_change.h"

namespace nvreg {
namespace {

struct CheckedValue {
  std::u16string name;
  std::u16string fold;
  const ValueWrite* write;
};

int64_t NowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

LONG Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

LONG Check(const ValueWrite& v, CheckedValue* out) {
  if (!v.remove && !v.data && v.size) return ERROR_INVALID_PARAMETER;
  if (v.type == REG_DWORD && v.size != 4) return ERROR_INVALID_PARAMETER;
  if (v.size > 0x7FFFFFFFu) return ERROR_INVALID_PARAMETER;
  out->name = FromPtr(v.name);
  if (out->name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  out->fold = Fold(out->name);
  out->write = &v;
  return ERROR_SUCCESS;
}

LONG Remove(RegistryStore& store, int64_t key, const CheckedValue& v) {
  Statement s(store, kDeleteValue);
  if (!s.ok()) return ERROR_CANTWRITE;
  s.Bind(1, key);
  s.Bind(2, v.fold);
  return s.Step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Both upserts take the key, the value's name as given and folded, its type, data and the time.
void BindValue(Statement& s, int64_t key, const CheckedValue& v, int64_t now) {
  s.Bind(1, key);
  s.Bind(2, v.name);
  s.Bind(3, v.fold);
  s.Bind(4, static_cast<int64_t>(v.write->type));
  s.BindBlob(5, v.write->data, static_cast<int>(v.write->size));
  s.Bind(6, now);
}

LONG Upsert(RegistryStore& store, int64_t key, const CheckedValue& v, int64_t now) {
  if (v.write->remove) return Remove(store, key, v);
  Statement s(store, kUpsertValue);
  if (!s.ok()) return ERROR_CANTWRITE;
  BindValue(s, key, v, now);
  return s.Step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// After the commit: the key's values, when this process holds them, as the store now has them.
void ApplyToCache(int64_t key, const CheckedValue* values, size_t count, int64_t now) {
  CachedKey* k = Session().cache.Find(key);
  if (!k) return;
  if (k->known) k->mtime = now;
  if (!k->valuesLoaded) return;
  for (size_t n = 0; n < count; ++n) {
    const CheckedValue& v = values[n];
    const ValueWrite& w = *v.write;
    long i = k->values.Find(v.fold);
    if (w.remove) {
      if (i >= 0) k->values.Erase(static_cast<size_t>(i));
      continue;
    }
    if (i >= 0) {
      // The value keeps its place and the name it was created with.
      k->values.Replace(static_cast<size_t>(i), w.type, w.data, w.size);
    } else {
      k->values.Append(v.name, v.fold, w.type, w.data, w.size);
    }
    Session().cache.AddBytes(w.size + (v.name.size() + v.fold.size()) * 2);
  }
}

// One value written, not removed: the commonest change, made by one statement that is its own
// transaction, with no BEGIN, COMMIT or look for the key around it. The statement itself writes
// only into a key that exists, and the store marks the change on the device's counter from its
// commit hook, inside the write lock as WriteChange marks it.
LONG WriteOne(RegistryStore& store, int64_t key, const CheckedValue& v, int64_t now) {
  ForgetWriteRefusal();
  // The statement takes the write lock where a BEGIN would: a plan may fail it there.
  if (PlannedFault(StoreStep::kBegin) != StoreFault::kNone) return ERROR_CANTWRITE;
  RegistryStore::CommitMark m;
  int rc = SQLITE_ERROR;
  int changed = 0;
  {
    Statement s(store, kUpsertValueOfKey);
    if (!s.ok()) return ERROR_CANTWRITE;
    BindValue(s, key, v, now);
    store.ArmCommitMark(&m);
    rc = s.Step();
    store.ArmCommitMark(nullptr);
    changed = store.Changes();
  }
  // SQLite ends a failed statement's own transaction; should one stay open all the same, the
  // next call gives up this connection (see BeginCall).
  if (!store.OutsideTransaction()) (void)RunSimple(store, kRollback);
  if (m.marked) store.counter().MarkChangeEnded(m.mark);
  LONG r = rc != SQLITE_DONE ? ERROR_CANTWRITE : changed == 0 ? ERROR_KEY_DELETED : ERROR_SUCCESS;
  // Nothing committed: the store, and so the cache, is as it was.
  if (!m.marked) return r;
  ValueCache& cache = Session().cache;
  if (cache.tag() == m.before && r == ERROR_SUCCESS) {
    ApplyToCache(key, &v, 1, now);
    cache.set_tag(m.mark + 1);
  } else {
    cache.Clear(cache.tag() == m.before ? m.mark + 1 : kNoTag);
  }
  return r;
}

}  // namespace

LONG SetValues(HKEY hKey, const ValueWrite* values, size_t count) {
  if (count && !values) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<CheckedValue> checked(count);
  for (size_t i = 0; i < count; ++i) {
    LONG r = Check(values[i], &checked[i]);
    if (r != ERROR_SUCCESS) return Fail(r);
  }
  std::lock_guard<std::mutex> lock(Session().mutex);
  RegistryStore* store = nullptr;
  int64_t key = 0;
  if (LONG r = BeginKeyCall(hKey, &store, &key); r != ERROR_SUCCESS) return Fail(r);
  RegistryStore& c = *store;
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  if (checked.empty()) return ERROR_SUCCESS;
  const int64_t now = NowFileTime();
  if (checked.size() == 1 && !checked[0].write->remove && Session().groupDepth == 0) {
    LONG r = WriteOne(c, key, checked[0], now);
    return r == ERROR_SUCCESS ? r : Fail(r);
  }
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        int e = KeyExistsInStore(c, key);
        if (e < 0) return ERROR_CANTREAD;
        if (e == 0) return ERROR_KEY_DELETED;
        bool removed = false;
        for (const CheckedValue& v : checked) {
          LONG written = Upsert(c, key, v, now);
          if (written != ERROR_SUCCESS) return written;
          removed = removed || v.write->remove;
        }
        // A removal changes the key as a write does.
        if (removed && !Touch(c, key, now)) return ERROR_CANTWRITE;
        return ERROR_SUCCESS;
      },
      [&] {
        ApplyToCache(key, checked.data(), checked.size(), now);
        return true;
      });
  return r == ERROR_SUCCESS ? r : Fail(r);
}

}  // namespace nvreg
