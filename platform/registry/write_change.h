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

template <class F, class A>
[[nodiscard]] LONG WriteChange(RegistryStore& store, F&& body, A&& apply) {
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
