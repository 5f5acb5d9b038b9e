// Loading a key into the cache reads the store one whole key at a time, in one statement; a
// program that goes through the sub-keys of one key (the locations at start) has the values of
// all of them read in one statement instead of one per key.
#include "platform/registry/cached_reads.h"

#include <sqlite3.h>

#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"
#include "platform/registry/store_queries.h"

namespace nvreg {
namespace {

bool LoadInfo(RegistryStore& store, int64_t id, CachedKey& k) {
  if (k.known) return true;
  int64_t mtime = 0;
  int e = KeyExistsInStore(store, id, &mtime);
  if (e < 0) return false;
  k.known = true;
  k.exists = e > 0;
  k.mtime = mtime;
  Session().cache.AddBytes(64);
  return true;
}

// -1: error; 0: missing; 1: found. With more steps to come, a lookup in the store opens the
// read transaction they will share.
int FindChild(RegistryStore& store, ReadScope& rs, int64_t parent, const std::u16string& fold,
              bool moreToCome, int64_t* id) {
  ValueCache& cache = Session().cache;
  CachedKey& p = cache.Key(parent);
  auto it = p.children.find(fold);
  if (it != p.children.end()) {
    *id = it->second;
    return it->second != 0 ? 1 : 0;
  }
  if (p.subKeysLoaded) return 0;
  if (moreToCome) rs.Start();
  int64_t found = 0;
  int r = FindChildInStore(store, parent, fold, &found);
  if (r < 0) return -1;
  p.children.emplace(fold, r ? found : 0);
  if (r) cache.Key(found).parent = parent;
  cache.AddBytes(fold.size() * 2 + 64);
  *id = found;
  return r;
}

// The values of every sub-key of `parent` not loaded yet, and the sub-keys' names for lookups.
bool LoadChildValues(RegistryStore& store, int64_t parent) {
  Statement s(store, kLoadChildValues);
  if (!s.ok()) return false;
  s.Bind(1, parent);
  ValueCache& cache = Session().cache;
  CachedKey& p = cache.Key(parent);
  CachedKey* child = nullptr;
  int64_t current = -1, mtime = 0;
  ValueTable values;
  std::u16string childFold, name, fold;
  auto finish = [&] {
    if (child && !child->valuesLoaded) {
      child->known = child->exists = true;
      child->mtime = mtime;
      child->values = std::move(values);
      child->valuesLoaded = true;
      cache.AddBytes(child->values.Bytes() + childFold.size() * 2 + 128);
    }
    values = ValueTable();
  };
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    const int64_t id = s.Int(0);
    if (id != current) {
      finish();
      current = id;
      child = &cache.Key(id);
      child->parent = parent;
      s.TextInto(1, &childFold);
      p.children.emplace(childFold, id);
      mtime = s.Int(2);
    }
    if (child->valuesLoaded || s.IsNull(3)) continue;
    s.TextInto(3, &name);
    s.TextInto(4, &fold);
    const BYTE* data = s.Blob(6);
    int size = s.Bytes(6);
    values.Append(name, fold, static_cast<DWORD>(s.Int(5)), data, data && size > 0 ? size : 0);
    if (s.Int(7) > mtime) mtime = s.Int(7);
  }
  finish();
  return rc == SQLITE_DONE;
}

}  // namespace

bool LoadValues(RegistryStore& store, int64_t id, CachedKey& k) {
  if (k.valuesLoaded) return true;
  CachedKey* parent = k.parent ? &Session().cache.Key(k.parent) : nullptr;
  if (parent && parent->childValueLoads > 0) {
    if (!LoadChildValues(store, k.parent)) return false;
    if (k.valuesLoaded) return true;
  }
  if (parent) ++parent->childValueLoads;
  Statement s(store, kLoadValues);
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
    if (s.IsNull(1)) continue;
    s.TextInto(1, &name);
    s.TextInto(2, &fold);
    const BYTE* data = s.Blob(4);
    int size = s.Bytes(4);
    values.Append(name, fold, static_cast<DWORD>(s.Int(3)), data, data && size > 0 ? size : 0);
    if (s.Int(5) > mtime) mtime = s.Int(5);
  }
  if (rc != SQLITE_DONE) return false;
  k.known = true;
  k.exists = exists;
  k.mtime = mtime;
  k.values = std::move(values);
  k.valuesLoaded = true;
  Session().cache.AddBytes(k.values.Bytes() + 64);
  return true;
}

bool LoadSubKeys(RegistryStore& store, int64_t id, CachedKey& k) {
  if (k.subKeysLoaded) return true;
  Statement s(store, kLoadSubKeys);
  if (!s.ok()) return false;
  s.Bind(1, id);
  bool exists = false;
  int64_t mtime = 0;
  struct Row {
    int64_t id;
    std::u16string name, fold;
  };
  std::vector<Row> rows;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    exists = true;
    mtime = s.Int(0);
    if (s.IsNull(1)) continue;
    rows.push_back({s.Int(1), s.Text(2), s.Text(3)});
  }
  if (rc != SQLITE_DONE) return false;
  k.known = true;
  k.exists = exists;
  k.mtime = mtime;
  k.children.clear();
  k.subKeys.clear();
  ValueCache& cache = Session().cache;
  size_t bytes = 64;
  for (Row& row : rows) {
    CachedKey& ck = cache.Key(row.id);
    bytes += (row.name.size() + row.fold.size()) * 2 * 2 + 160;
    ck.name = std::move(row.name);
    ck.parent = id;
    k.subKeys.push_back(row.id);
    k.children[std::move(row.fold)] = row.id;
  }
  k.subKeysLoaded = true;
  cache.AddBytes(bytes);
  return true;
}

int KeyExists(RegistryStore& store, int64_t id, int64_t* mtime) {
  CachedKey& k = Session().cache.Key(id);
  if (!LoadInfo(store, id, k)) return -1;
  if (mtime) *mtime = k.mtime;
  return k.exists ? 1 : 0;
}

LONG Walk(RegistryStore& store, ReadScope& rs, int64_t from,
          const std::vector<std::u16string>& folds, size_t begin, int64_t* id) {
  int64_t cur = from;
  for (size_t i = begin; i < folds.size(); ++i) {
    int64_t next = 0;
    int r = FindChild(store, rs, cur, folds[i], i + 1 < folds.size(), &next);
    if (r < 0) return ERROR_CANTREAD;
    if (r == 0) return ERROR_FILE_NOT_FOUND;
    cur = next;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

LONG MissingOr(RegistryStore& store, int64_t key, LONG missing) {
  int e = KeyExists(store, key);
  if (e < 0) return ERROR_CANTREAD;
  return e == 0 ? ERROR_KEY_DELETED : missing;
}

LONG Resolve(RegistryStore& store, ReadScope& rs, HKEY h, int64_t* id, int64_t* root,
             std::vector<std::u16string>* folds) {
  int64_t r = 0;
  if (IsPredefined(h, &r)) {
    *id = r;
    if (root) *root = r;
    if (folds) folds->clear();
    return ERROR_SUCCESS;
  }
  RegistrySession& session = Session();
  KeyHandle* kh = session.handles.Find(h);
  if (!kh) return ERROR_INVALID_HANDLE;
  if (kh->epoch != session.epoch) {
    int64_t found = 0;
    LONG w = Walk(store, rs, kh->root, kh->folds, 0, &found);
    if (w == ERROR_FILE_NOT_FOUND) {
      kh->id = -1;
    } else if (w != ERROR_SUCCESS) {
      return w;
    } else {
      kh->id = found;
    }
    kh->epoch = session.epoch;
  }
  *id = kh->id;
  if (root) *root = kh->root;
  if (folds) *folds = kh->folds;
  return ERROR_SUCCESS;
}

LONG ReadKey(HKEY h, bool subKeys, bool values, CachedKey** out) {
  RegistryStore* store = BeginCall();
  if (!store) return ERROR_CANTOPEN;
  ReadScope rs(*store);
  int64_t key = 0;
  LONG r = Resolve(*store, rs, h, &key);
  if (r != ERROR_SUCCESS) return r;
  if (key < 0) return ERROR_KEY_DELETED;
  CachedKey& k = Session().cache.Key(key);
  if ((subKeys && !LoadSubKeys(*store, key, k)) || (values && !LoadValues(*store, key, k))) {
    return ERROR_CANTREAD;
  }
  if (!k.exists) return ERROR_KEY_DELETED;
  *out = &k;
  return ERROR_SUCCESS;
}

}  // namespace nvreg
