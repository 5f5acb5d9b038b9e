// Loading a key into the cache reads the store one whole key at a time, in one statement; a
// program that goes through the sub-keys of one key (the locations at start) has the whole tree
// under that key (every key below it, their sub-key lists and their values) read at once, in
// two statements, instead of one or more per key.
#include "platform/registry/cached_reads.h"

#include <sqlite3.h>

#include <unordered_map>

#include "platform/base/page_prefault.h"
#include "platform/registry/key_reads.h"
#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"
#include "platform/registry/store_queries.h"

namespace nvreg {
namespace {

// One key's values (and whether it exists, and its time) through the index, in one statement.
bool LoadKeyValues(RegistryStore& store, int64_t id, CachedKey& k);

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

// A tree with fewer keys to fill than this has them read one key at a time.
constexpr size_t kTreeScanFromKeys = 8;

// A tree's pass fills the heap with the values it reads, a few small blocks each: the heap's free
// top is made present ahead of it (page_prefault.h) each time it has read a step more of the
// store, rather than faulted in page by page as the pass first writes there. Pages already present
// cost the call nothing, so what is made present stays within that distance of what the pass has
// filled, and little is left unused past the end of the tree (the records a program loads next
// are often made on other threads, in heaps of their own).
constexpr size_t kPrefaultStepBytes = 256u * 1024;
constexpr size_t kPrefaultAheadBytes = 512u * 1024;

struct TreeKey {
  int64_t id, parent, mtime;
  std::u16string name, fold;
};

// The keys of the tree under `top` (itself included), in creation order.
bool ReadTreeKeys(RegistryStore& store, int64_t top, std::vector<TreeKey>* keys) {
  Statement s(store, kLoadTreeKeys);
  if (!s.ok()) return false;
  s.Bind(1, top);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    TreeKey k{s.Int(0), s.Int(1), s.Int(4), {}, {}};
    s.TextInto(2, &k.name);
    s.TextInto(3, &k.fold);
    keys->push_back(std::move(k));
  }
  return rc == SQLITE_DONE;
}

// Every key of the tree learns its sub-keys, in creation order, so that later lookups below `top`
// need no statement; a key whose sub-keys were loaded already keeps them.
void FillTreeKeys(const std::vector<TreeKey>& keys, int64_t top) {
  ValueCache& cache = Session().cache;
  std::vector<CachedKey*> listed;
  listed.reserve(keys.size());
  for (const TreeKey& row : keys) {
    CachedKey& k = cache.Key(row.id);
    listed.push_back(k.subKeysLoaded ? nullptr : &k);
    if (k.subKeysLoaded) continue;
    k.children.clear();
    k.subKeys.clear();
  }
  size_t bytes = 0;
  for (const TreeKey& row : keys) {
    if (row.id == top) continue;
    CachedKey& k = cache.Key(row.id);
    k.name = row.name;
    k.parent = row.parent;
    CachedKey& parent = cache.Key(row.parent);
    if (parent.subKeysLoaded) continue;
    parent.subKeys.push_back(row.id);
    parent.children[row.fold] = row.id;
    bytes += (row.name.size() + row.fold.size()) * 2 * 2 + 160;
  }
  for (CachedKey* k : listed) {
    if (k) k->subKeysLoaded = true;
  }
  cache.AddBytes(bytes);
}

// The values of every key of the tree whose values are not loaded yet, from one pass over the
// store's values; rows of other keys are passed over.
bool FillTreeValues(RegistryStore& store, const std::vector<TreeKey>& keys) {
  ValueCache& cache = Session().cache;
  struct Filling {
    CachedKey* key;
    int64_t mtime;  // the later of the key's own and its values'
    // Values were added since the table was last fitted to its size, which it is when the pass
    // moves on to another key: a key's values mostly lie together, so what the next key grows
    // into is the memory this one gave back.
    bool grown;
    bool fitted;
  };
  std::unordered_map<int64_t, Filling> filling;
  filling.reserve(keys.size());
  for (const TreeKey& row : keys) {
    CachedKey& k = cache.Key(row.id);
    if (k.valuesLoaded) continue;
    k.values = ValueTable();
    filling.emplace(row.id, Filling{&k, row.mtime, false, false});
  }
  if (filling.empty()) return true;
  // The pass reads every value of the store: for a few keys their own statements cost less.
  if (filling.size() < kTreeScanFromKeys) {
    for (auto& [id, f] : filling) {
      if (!LoadKeyValues(store, id, *f.key)) return false;
    }
    return true;
  }
  Statement s(store, kLoadAllValues);
  if (!s.ok()) return false;
  std::u16string name, fold;
  int64_t lastId = 0;
  Filling* last = nullptr;
  // Counted from a whole step, so that the first row makes the heap present ahead.
  size_t readSinceStep = kPrefaultStepBytes;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    const int64_t id = s.Int(0);
    if (id != lastId || !last) {
      // Once per key in the pass, so that keys whose values alternate cost no copy per row.
      if (last && last->grown && !last->fitted) {
        last->key->values.ShrinkToFit();
        last->grown = false;
        last->fitted = true;
      }
      auto it = filling.find(id);
      lastId = id;
      last = it == filling.end() ? nullptr : &it->second;
      if (!last) continue;
    }
    s.TextInto(1, &name);
    s.TextInto(2, &fold);
    const BYTE* data = s.Blob(4);
    const int size = s.Bytes(4);
    readSinceStep += (name.size() + fold.size()) * 2 + static_cast<size_t>(size > 0 ? size : 0);
    if (readSinceStep >= kPrefaultStepBytes) {
      (void)nvbase::PrefaultHeap(kPrefaultAheadBytes);
      readSinceStep = 0;
    }
    last->key->values.Append(name, fold, static_cast<DWORD>(s.Int(3)), data,
                             data && size > 0 ? static_cast<size_t>(size) : 0);
    last->grown = true;
    const int64_t valueTime = s.Int(5);
    if (valueTime > last->mtime) last->mtime = valueTime;
  }
  if (rc != SQLITE_DONE) {
    // Nothing half-filled stays: the keys load again on their next read.
    for (auto& [id, f] : filling) f.key->values = ValueTable();
    return false;
  }
  for (auto& [id, f] : filling) {
    if (f.grown) f.key->values.ShrinkToFit();
    f.key->known = f.key->exists = true;
    f.key->mtime = f.mtime;
    f.key->valuesLoaded = true;
    cache.AddBytes(f.key->values.Bytes() + 128);
  }
  CountKeyValueLoads(filling.size());
  return true;
}

// The whole tree under `top` (its keys, sub-key lists and values), as one snapshot.
bool LoadTree(RegistryStore& store, int64_t top) {
  ReadScope rs(store);
  rs.Start();
  std::vector<TreeKey> keys;
  if (!ReadTreeKeys(store, top, &keys)) return false;
  if (keys.empty()) return true;
  FillTreeKeys(keys, top);
  return FillTreeValues(store, keys);
}

}  // namespace

bool LoadValues(RegistryStore& store, int64_t id, CachedKey& k) {
  if (k.valuesLoaded) return true;
  if (KeyByKeyReads::Active()) return LoadKeyValues(store, id, k);
  CachedKey* parent = k.parent ? &Session().cache.Key(k.parent) : nullptr;
  if (parent && parent->childValueLoads > 0) {
    if (!LoadTree(store, k.parent)) return false;
    if (k.valuesLoaded) return true;
  }
  if (parent) ++parent->childValueLoads;
  return LoadKeyValues(store, id, k);
}

namespace {

bool LoadKeyValues(RegistryStore& store, int64_t id, CachedKey& k) {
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
  values.ShrinkToFit();
  k.values = std::move(values);
  k.valuesLoaded = true;
  Session().cache.AddBytes(k.values.Bytes() + 64);
  CountKeyValueLoads(1);
  return true;
}

}  // namespace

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

LONG BeginKeyCall(HKEY h, RegistryStore** store, int64_t* key) {
  *store = BeginCall();
  if (!*store) return ERROR_CANTOPEN;
  ReadScope rs(**store);
  return Resolve(**store, rs, h, key);
}

LONG ReadKey(HKEY h, bool subKeys, bool values, CachedKey** out) {
  RegistryStore* store = nullptr;
  int64_t key = 0;
  LONG r = BeginKeyCall(h, &store, &key);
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
