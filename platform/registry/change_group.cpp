// The group's transaction lives on the process's one connection, so the session keeps it: its
// depth tells every write to join it (write_change.h) and the connection not to be given up.
#include "platform/registry/change_group.h"

#include <mutex>

#include "platform/registry/registry_session.h"
#include "platform/registry/statement.h"

namespace nvreg {
namespace {

LONG Fail(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

// Ends the group's transaction with a rollback; the cache may hold what was written in it.
void RollBackGroup(RegistrySession& s) {
  if (s.store && !s.store->OutsideTransaction() && !RunSimple(*s.store, kRollback)) DropStore();
  s.cache.Clear(kNoTag);
  s.groupBroken = false;
}

// Commits with the change marked on the device's counter under the write lock, as one write is.
LONG CommitGroup(RegistrySession& s) {
  RegistryStore* store = s.store.get();
  if (s.groupBroken || !store || store->OutsideTransaction()) {
    RollBackGroup(s);
    return ERROR_CANTWRITE;
  }
  ChangeCounter& counter = store->counter();
  uint64_t before = 0;
  uint64_t mark = counter.MarkChangeStarted(&before);
  bool committed = RunSimple(*store, kCommit);
  if (!committed) RollBackGroup(s);
  counter.MarkChangeEnded(mark);
  if (committed && s.cache.tag() == before) s.cache.set_tag(mark + 1);
  else s.cache.Clear(kNoTag);
  return committed ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

LONG BeginChangeGroup() {
  RegistrySession& s = Session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.groupDepth > 0) {
    ++s.groupDepth;
    return ERROR_SUCCESS;
  }
  RegistryStore* store = BeginCall();
  if (!store) return Fail(ERROR_CANTOPEN);
  if (!RunSimple(*store, kBegin)) return Fail(ERROR_CANTWRITE);
  s.groupDepth = 1;
  s.groupBroken = false;
  return ERROR_SUCCESS;
}

LONG CommitChangeGroup() {
  RegistrySession& s = Session();
  std::vector<std::pair<const void*, std::function<void()>>> kept;
  LONG r = ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.groupDepth == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (--s.groupDepth > 0) return s.groupBroken ? Fail(ERROR_CANTWRITE) : ERROR_SUCCESS;
    r = CommitGroup(s);
    kept.swap(s.afterCommit);
  }
  if (r != ERROR_SUCCESS) return Fail(r);
  // Outside the lock: an action may read or write the registry itself. The caller reads the
  // thread's last error as the commit left it.
  const DWORD error = GetLastError();
  for (auto& [tag, action] : kept) action();
  SetLastError(error);
  return ERROR_SUCCESS;
}

void AbandonChangeGroup() {
  RegistrySession& s = Session();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.groupDepth == 0) return;
  if (--s.groupDepth > 0) {
    s.groupBroken = true;
    return;
  }
  s.afterCommit.clear();
  RollBackGroup(s);
}

void WhenCommitted(std::function<void()> action, const void* tag) {
  if (!action) return;
  RegistrySession& s = Session();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.groupDepth > 0) {
      for (const auto& waiting : s.afterCommit)
        if (tag && waiting.first == tag) return;
      s.afterCommit.emplace_back(tag, std::move(action));
      return;
    }
  }
  action();
}

}  // namespace nvreg
