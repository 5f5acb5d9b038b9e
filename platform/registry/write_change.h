// One change = one transaction under the store's write lock, announced to every program of the
// device through the change counter. When this process's cache was current before the change,
// `apply` brings it up to date after a commit (returning false drops it instead); a change
// refused and rolled back leaves it as it was. Otherwise the cache is dropped. Called with the
// session's lock held.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/registry/change_counter.h"
#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"

namespace nvreg {

// Inside a change group the call is a savepoint of the group's transaction: it commits nothing
// and moves no counter (the group's commit does both), and a call that fails is undone alone.
// The cache follows the call, as the group's own reads see it.
template <class F, class A>
[[nodiscard]] LONG WriteGroupedChange(RegistryStore& store, F&& body, A&& apply) {
  RegistrySession& session = Session();
  if (session.groupBroken || store.OutsideTransaction()) {
    session.groupBroken = true;
    return ERROR_CANTWRITE;
  }
  if (!RunSimple(store, kSavepoint)) return ERROR_CANTWRITE;
  LONG r = body();
  bool undone = r != ERROR_SUCCESS && RunSimple(store, kRollbackToSavepoint);
  if (!RunSimple(store, kReleaseSavepoint) || (r != ERROR_SUCCESS && !undone) ||
      store.OutsideTransaction()) {
    session.groupBroken = true;
    if (r == ERROR_SUCCESS) r = ERROR_CANTWRITE;
  }
  ValueCache& cache = session.cache;
  if (!session.groupBroken && (undone || apply())) return r;
  cache.Clear(session.groupBroken ? kNoTag : cache.tag());
  return r;
}

template <class F, class A>
[[nodiscard]] LONG WriteChange(RegistryStore& store, F&& body, A&& apply) {
  ForgetWriteRefusal();
  if (Session().groupDepth > 0) return WriteGroupedChange(store, body, apply);
  if (!RunSimple(store, kBegin)) return ERROR_CANTWRITE;
  ChangeCounter& counter = store.counter();
  uint64_t before = 0;
  uint64_t mark = counter.MarkChangeStarted(&before);
  bool unchanged = false;  // rolled back for certain
  LONG r = body();
  if (r == ERROR_SUCCESS) {
    if (!RunSimple(store, kCommit)) {
      (void)RunSimple(store, kRollback);
      r = ERROR_CANTWRITE;
    }
  } else {
    unchanged = RunSimple(store, kRollback);
  }
  counter.MarkChangeEnded(mark);
  ValueCache& cache = Session().cache;
  if (cache.tag() == before && (unchanged || (r == ERROR_SUCCESS && apply()))) {
    cache.set_tag(mark + 1);
  } else {
    cache.Clear(cache.tag() == before ? mark + 1 : kNoTag);
  }
  return r;
}

}  // namespace nvreg
