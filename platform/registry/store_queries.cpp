// The few statements a change runs to look before it writes.
#include "platform/registry/store_queries.h"

#include <sqlite3.h>

#include "platform/registry/statement.h"

namespace nvreg {

// At most one row can match, since parent and fold are unique together; id is written only when 1
// is returned.
int FindChildInStore(RegistryStore& store, int64_t parent, const std::u16string& fold,
                     int64_t* id) {
  Statement s(store, kFindKey);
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

// Asking for mtime switches to the statement that takes the later of the key's own time and its
// values'; a missing key gives no row either way.
int KeyExistsInStore(RegistryStore& store, int64_t id, int64_t* mtime) {
  // Only the time needs the key's values.
  Statement s(store, mtime ? kKeyMtime : kKeyExists);
  if (!s.ok()) return -1;
  s.Bind(1, id);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    if (mtime) *mtime = s.Int(0);
    return 1;
  }
  return rc == SQLITE_DONE ? 0 : -1;
}

// With begin at or past the end, from comes back without a check that it exists; on failure id is
// left alone.
LONG WalkInStore(RegistryStore& store, int64_t from, const std::vector<std::u16string>& folds,
                 size_t begin, int64_t* id) {
  int64_t cur = from;
  for (size_t i = begin; i < folds.size(); ++i) {
    int64_t next = 0;
    int r = FindChildInStore(store, cur, folds[i], &next);
    if (r < 0) return ERROR_CANTREAD;
    if (r == 0) return ERROR_FILE_NOT_FOUND;
    cur = next;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

// An update matching no row also ends in SQLITE_DONE, so true doesn't prove the key exists;
// SetValues checks that first.
bool Touch(RegistryStore& store, int64_t id, int64_t now) {
  Statement s(store, kTouchKey);
  if (!s.ok()) return false;
  s.Bind(1, id);
  s.Bind(2, now);
  return s.Step() == SQLITE_DONE;
}

}  // namespace nvreg
