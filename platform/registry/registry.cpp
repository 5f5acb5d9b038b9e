// The registry's entry points: each call takes the session's lock, checks its arguments, reads
// through the cache or makes one change in the store, and leaves its result as the thread's
// last error when it fails. A process keeps one connection, shared by its threads under one
// lock; the store, the cache, the change counter and the handles each live in their own file.
#include "platform/registry/registry.h"

#include <sqlite3.h>
#include <time.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/cached_reads.h"
#include "platform/registry/key_handles.h"
#include "platform/registry/key_names.h"
#include "platform/registry/read_scope.h"
#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"
#include "platform/registry/store_queries.h"
#include "platform/registry/value_batch.h"
#include "platform/registry/write_change.h"

using namespace nvreg;

namespace {

// Counts in FILETIME's unit of 100 ns since 1601; the constant is the distance from 1601 to the
// Unix epoch in that unit. Anything below 100 ns is cut off: 1 s and 250 ns after the epoch adds
// 10000000 + 2 to the constant.
int64_t NowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

// Splits the 64-bit time into its two halves: 0x123456789 gives low 0x23456789 and high 1. A null
// target is allowed, so callers pass their optional pointer straight on.
void ToFileTime(int64_t v, FILETIME* ft) {
  if (!ft) return;
  ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
}

// Leaves the code as the thread's last error and hands it back, so an entry point can end with one
// return. Paths that succeed don't come here and leave the last error as it was.
LONG Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

// Needs the session's lock, since the handle table and the epoch are shared by all threads. The
// handle is stamped with the current epoch, which goes up when the connection is dropped or the
// process forks; an older stamp therefore marks an id that came from an earlier connection.
HKEY NewKeyHandle(int64_t id, int64_t root, std::vector<std::u16string> folds) {
  RegistrySession& s = Session();
  return s.handles.Add(KeyHandle{id, s.epoch, root, std::move(folds)});
}

// The caller has already checked that out has room for the name and one more character. The
// terminator is written on its own because a view's characters need not be followed by one.
void CopyName(std::u16string_view name, LPWSTR out) {
  std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
  out[name.size()] = 0;
}

// Copies value data the way RegQueryValueExW and RegEnumValueW report it.
LONG CopyData(const ValueTable& values, const ValueTable::Entry& v, LPBYTE lpData,
              LPDWORD lpcbData) {
  const DWORD size = v.dataLen;
  // With no size pointer there is nowhere to report to and nothing to copy; callers have already
  // refused a data buffer that comes without its size.
  if (!lpcbData) return ERROR_SUCCESS;
  if (lpData) {
    // Too small a buffer gets no data at all, just the size it needs: a value of 10 bytes read
    // into 4 leaves the buffer alone and sets *lpcbData to 10. A null buffer skips this test, so
    // asking for the size succeeds.
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    values.CopyData(v, lpData);
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

// Resolves the handle to a key id, then walks down from there by folded names. The result handle
// is null from the start and is filled in as the last step, so a failed open leaves no handle
// behind.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  // The path is split before the lock is taken: this touches nothing shared, and a bad path then
  // holds up no other thread.
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Session().mutex);
  RegistryStore* store = BeginCall();
  if (!store) return Fail(ERROR_CANTOPEN);
  RegistryStore& c = *store;
  // Declared after the lock, so it is destroyed first: the read transaction ends while this thread
  // still holds the connection.
  ReadScope rs(c);
  int64_t base = 0, root = 0;
  std::vector<std::u16string> folds;
  LONG r = Resolve(c, rs, hKey, &base, &root, &folds);
  if (r != ERROR_SUCCESS) return Fail(r);
  // folds already holds the handle's own path, and the new names go behind it. For a handle two
  // names deep and the sub-key "A\B", begin is 2, folds grows to four names and the walk starts at
  // index 2. The whole list then becomes the new handle's path.
  size_t begin = folds.size();
  folds.reserve(begin + names.size());
  // The names are folded in place and moved, as opening has no use for the spelling the caller
  // gave.
  for (auto& n : names) {
    FoldWhereItLies(&n);
    folds.push_back(std::move(n));
  }
  int64_t id = 0;
  r = base < 0 ? ERROR_KEY_DELETED : Walk(c, rs, base, folds, begin, &id);
  if (r == ERROR_FILE_NOT_FOUND) r = MissingOr(c, base, r);
  // An empty path has no name to look up, so a key deleted meanwhile would go unnoticed by the
  // walk; its existence is asked for directly. The root keys are exempt, as they can't be deleted.
  if (r == ERROR_SUCCESS && begin == folds.size() && base > kRootLocalMachine) {
    int e = KeyExists(c, base);
    if (e <= 0) r = e < 0 ? ERROR_CANTREAD : ERROR_KEY_DELETED;
  }
  if (r != ERROR_SUCCESS) return Fail(r);
  *phkResult = NewKeyHandle(id, root, std::move(folds));
  return ERROR_SUCCESS;
}

// Tries a plain read first and turns to a write when some part of the path is missing. The write
// walks the path again from the base key, because another program may have created or deleted keys
// between the two steps.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                     LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return Fail(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  std::vector<std::u16string> names;
  if (!SplitKeyPath(lpSubKey, &names)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Session().mutex);
  RegistryStore* store = BeginCall();
  if (!store) return Fail(ERROR_CANTOPEN);
  RegistryStore& c = *store;
  int64_t base = 0, root = 0, id = 0;
  std::vector<std::u16string> folds;
  size_t begin = 0;
  LONG r;
  {
    // The block ends the read transaction before the change below begins, so the change does not
    // start inside the older snapshot.
    ReadScope rs(c);
    r = Resolve(c, rs, hKey, &base, &root, &folds);
    if (r != ERROR_SUCCESS) return Fail(r);
    if (base < 0) return Fail(ERROR_KEY_DELETED);
    begin = folds.size();
    // Folded into copies, unlike in opening: names must keep the caller's spelling, which is
    // stored beside the fold when a key is inserted.
    for (auto& n : names) folds.push_back(Fold(n));
    // Most calls find the key already there; only a missing key costs a write.
    r = Walk(c, rs, base, folds, begin, &id);
  }
  bool created = false;
  if (r == ERROR_FILE_NOT_FOUND) {
    r = WriteChange(
        c,
        [&]() -> LONG {
          // The base key was found by the read before, but may have been deleted since; without
          // this look, new keys could be hung below a parent that is gone.
          int e = KeyExistsInStore(c, base);
          if (e < 0) return ERROR_CANTREAD;
          if (e == 0) return ERROR_KEY_DELETED;
          int64_t now = NowFileTime();
          int64_t cur = base;
          // Goes down one name at a time, with cur as the parent. For "A\B\C" where A exists, A is
          // just stepped into, B is inserted below A, and C below B.
          for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string& fold = folds[begin + i];
            int64_t next = 0;
            int f = FindChildInStore(c, cur, fold, &next);
            if (f < 0) return ERROR_CANTREAD;
            if (f == 0) {
              {
                // Its own block finishes this statement before the insert runs.
                Statement nextId(c, kNextKeyId);
                if (!nextId.ok() || nextId.Step() != SQLITE_ROW) return ERROR_CANTWRITE;
                next = nextId.Int(0);
              }
              Statement ins(c, kInsertKey);
              if (!ins.ok()) return ERROR_CANTWRITE;
              ins.Bind(1, next);
              ins.Bind(2, cur);
              ins.Bind(3, names[i]);
              ins.Bind(4, fold);
              ins.Bind(5, now);
              if (ins.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
              // The id just used is recorded in the same change as the key, so the two are kept or
              // dropped together.
              Statement last(c, kSetLastKeyId);
              if (!last.ok()) return ERROR_CANTWRITE;
              last.Bind(1, next);
              if (last.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
              // A new sub-key counts as a change of its parent, which gets the same time as the
              // new key.
              if (!Touch(c, cur, now)) return ERROR_CANTWRITE;
              // The last name alone decides the disposition: below a missing key everything is
              // missing too, so if anything was created, the last key was. If another program made
              // the whole path first, this stays false and the key is reported as opened.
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
  // The root keys have no entry in the handle table, so closing one succeeds without taking the
  // lock.
  if (IsPredefined(hKey, &root)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(Session().mutex);
  if (!Session().handles.Remove(hKey)) return Fail(ERROR_INVALID_HANDLE);
  return ERROR_SUCCESS;
}

// Reads from the cached key, which ReadKey is asked to have ready with its values but not its
// sub-keys (the two flags, in the order sub-keys, values).
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Session().mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, false, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  // FoldedName uses one buffer for the whole process, so the lock must be held until the search is
  // done. A null name folds to the empty one, the default value.
  long i = k.values.Find(FoldedName(lpValueName));
  if (i < 0) return Fail(ERROR_FILE_NOT_FOUND);
  const ValueTable::Entry& v = k.values.at(static_cast<size_t>(i));
  // Set before the data is copied, so the caller learns the type even when its buffer is too
  // small.
  if (lpType) *lpType = v.type;
  r = CopyData(k.values, v, lpData, lpcbData);
  return r == ERROR_SUCCESS ? r : Fail(r);
}

// One value is a batch of one: the same checks, the same change and the same cache update.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  const nvreg::ValueWrite value{lpValueName, dwType, lpData, cbData};
  return nvreg::SetValues(hKey, &value, 1);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::lock_guard<std::mutex> lock(Session().mutex);
  // A copy, not a reference: the shared buffer is overwritten by the next folded name, and both
  // steps of the change below still need this one.
  const std::u16string fold = FoldedName(lpValueName);
  RegistryStore* store = nullptr;
  int64_t key = 0;
  if (LONG r = BeginKeyCall(hKey, &store, &key); r != ERROR_SUCCESS) return Fail(r);
  RegistryStore& c = *store;
  if (key < 0) return Fail(ERROR_KEY_DELETED);
  {
    // Deleting what is not there changes nothing and needs no change that every program's
    // cache would have to follow.
    CachedKey& k = Session().cache.Key(key);
    if (!LoadValues(c, key, k)) return Fail(ERROR_CANTREAD);
    if (!k.exists) return Fail(ERROR_KEY_DELETED);
    if (k.values.Find(fold) < 0) return Fail(ERROR_FILE_NOT_FOUND);
  }
  const int64_t now = NowFileTime();
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        Statement s(c, kDeleteValue);
        if (!s.ok()) return ERROR_CANTWRITE;
        s.Bind(1, key);
        s.Bind(2, fold);
        if (s.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
        // The cache had the value, but the store deleted no row: another program was quicker.
        // Whether it removed just the value or the whole key decides the error.
        if (c.Changes() == 0) {
          int e = KeyExistsInStore(c, key);
          if (e < 0) return ERROR_CANTREAD;
          return e == 0 ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        }
        return Touch(c, key, now) ? ERROR_SUCCESS : ERROR_CANTWRITE;
      },
      [&] {
        // Runs to bring the cache in line with the change; true means it has followed, false makes
        // it start afresh. A key that isn't cached, or whose values aren't loaded, has nothing to
        // erase.
        CachedKey* k = Session().cache.Find(key);
        if (!k) return true;
        // The same time that was written to the store, so the cached key needn't be read again.
        if (k->known) k->mtime = now;
        if (!k->valuesLoaded) return true;
        long i = k->values.Find(fold);
        // The store had a value that the loaded list lacks, so the list can't be relied on.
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
  // Refuses a root key before the store is even opened. A root can also be reached through an
  // ordinary handle, made by opening it with an empty path; the id check inside the change catches
  // that one.
  if (names.empty() && IsPredefined(hKey, &rootDummy)) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> lock(Session().mutex);
  RegistryStore* store = nullptr;
  int64_t base = 0;
  if (LONG r = BeginKeyCall(hKey, &store, &base); r != ERROR_SUCCESS) return Fail(r);
  RegistryStore& c = *store;
  if (base < 0) return Fail(ERROR_KEY_DELETED);
  std::vector<std::u16string> folds;
  for (auto& n : names) folds.push_back(Fold(n));
  LONG r = WriteChange(
      c,
      [&]() -> LONG {
        int64_t id = 0;
        // Starts at index 0, since folds holds just the sub-path here and not the handle's own
        // path.
        LONG w = WalkInStore(c, base, folds, 0, &id);
        if (w == ERROR_FILE_NOT_FOUND) {
          int e = KeyExistsInStore(c, base);
          if (e < 0) return ERROR_CANTREAD;
          return e == 0 ? ERROR_KEY_DELETED : w;
        }
        if (w != ERROR_SUCCESS) return w;
        if (id == kRootCurrentUser || id == kRootLocalMachine) return ERROR_ACCESS_DENIED;
        // With no names to walk, id is simply the base key, which may already be gone.
        if (folds.empty()) {
          int e = KeyExistsInStore(c, id);
          if (e <= 0) return e < 0 ? ERROR_CANTREAD : ERROR_KEY_DELETED;
        }
        {
          Statement v(c, kDeleteTreeValues);
          if (!v.ok()) return ERROR_CANTWRITE;
          v.Bind(1, id);
          if (v.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
        }
        {
          Statement k(c, kDeleteTreeKeys);
          if (!k.ok()) return ERROR_CANTWRITE;
          k.Bind(1, id);
          if (k.Step() != SQLITE_DONE) return ERROR_CANTWRITE;
        }
        // With an empty path the base is the key just deleted, so there is nothing left to mark as
        // changed.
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
  std::lock_guard<std::mutex> lock(Session().mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, true, false, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  if (dwIndex >= k.subKeys.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const int64_t subId = k.subKeys[dwIndex];
  int64_t mtime = 0;
  // The time is looked up just for a caller that asks for it.
  if (lpftLastWriteTime) {
    RegistryStore* store = Session().store.get();
    if (!store || KeyExists(*store, subId, &mtime) < 0) return Fail(ERROR_CANTREAD);
  }
  const CachedKey& sub = Session().cache.Key(subId);
  // The size counts the terminator, the length handed back does not: a name of 8 characters needs
  // at least 9 and reports 8.
  if (*lpcchName < sub.name.size() + 1) return Fail(ERROR_MORE_DATA);
  CopyName(sub.name, lpName);
  *lpcchName = static_cast<DWORD>(sub.name.size());
  // Creating a key ignores its class, so an empty one is reported.
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
  if (lpcchClass) *lpcchClass = 0;
  ToFileTime(mtime, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName) return Fail(ERROR_INVALID_PARAMETER);
  if (lpData && !lpcbData) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Session().mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, false, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;
  if (dwIndex >= k.values.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const ValueTable::Entry& v = k.values.at(dwIndex);
  // Checked before anything is written, as the copy itself does not look at the buffer's size.
  if (*lpcchValueName < v.nameLen + 1) return Fail(ERROR_MORE_DATA);
  CopyName(k.values.Name(v), lpValueName);
  *lpcchValueName = v.nameLen;
  if (lpType) *lpType = v.type;
  // Name, length and type are already filled in here, so they are valid even when the data does
  // not fit and ERROR_MORE_DATA comes back.
  r = CopyData(k.values, v, lpData, lpcbData);
  return r == ERROR_SUCCESS ? r : Fail(r);
}

// Needs both the sub-keys and the values loaded, and works out the maxima anew on each call. A key
// without sub-keys or values reports 0 for them. Every output is optional.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  std::lock_guard<std::mutex> lock(Session().mutex);
  CachedKey* found = nullptr;
  LONG r = ReadKey(hKey, true, true, &found);
  if (r != ERROR_SUCCESS) return Fail(r);
  CachedKey& k = *found;

  DWORD maxSubKey = 0, maxValueName = 0, maxValue = 0;
  for (int64_t sub : k.subKeys) {
    DWORD len = static_cast<DWORD>(Session().cache.Key(sub).name.size());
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

// The handle is resolved to check it and to open the store; its key plays no further part, since
// the checkpoint covers the whole store.
LONG RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> lock(Session().mutex);
  RegistryStore* store = nullptr;
  int64_t key = 0;
  if (LONG r = BeginKeyCall(hKey, &store, &key); r != ERROR_SUCCESS) return Fail(r);
  RegistryStore& c = *store;
  // Commits are already in the log and visible to everyone; a checkpoint also syncs them into
  // the main file. Another program's reader may hold the checkpoint back, which is no failure.
  c.Checkpoint();
  return ERROR_SUCCESS;
}
