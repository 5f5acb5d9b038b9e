// The session is process-wide state, and a forked child must not share its parent's connection.
#include "platform/registry/registry_session.h"

#include <pthread.h>

#include "platform/device/device.h"

namespace nvreg {
namespace {

std::once_flag g_atforkOnce;

void ForkPrepare() { Session().mutex.lock(); }
void ForkParent() { Session().mutex.unlock(); }
// A child must not use its parent's connection: it forgets it (without closing, which could
// disturb the parent's locks) and opens its own on first use, with a counter lock of its own.
// Its handles find their keys again by path.
void ForkChild() {
  RegistrySession& s = Session();
  (void)s.store.release();
  ++s.epoch;
  s.mutex.unlock();
}

RegistryStore* Store() {
  std::call_once(g_atforkOnce, [] { pthread_atfork(ForkPrepare, ForkParent, ForkChild); });
  RegistrySession& s = Session();
  std::string path = nvdev::RegistryPath();
  // Every call ends its transactions; one still open was left by a call whose commit and
  // rollback both failed, and closing the connection is what ends it.
  if (s.store && s.store->path() == path && s.store->OutsideTransaction()) return s.store.get();
  if (s.store) DropStore();
  s.cache.Clear(kNoTag);
  s.store = RegistryStore::Open(path);
  return s.store.get();
}

}  // namespace

RegistrySession& Session() {
  static RegistrySession* session = new RegistrySession;
  return *session;
}

RegistryStore* BeginCall() {
  RegistryStore* store = Store();
  if (store) Session().cache.Sync(store->counter());
  return store;
}

void DropStore() {
  RegistrySession& s = Session();
  s.store.reset();
  ++s.epoch;
  s.cache.Clear(kNoTag);
}

}  // namespace nvreg
