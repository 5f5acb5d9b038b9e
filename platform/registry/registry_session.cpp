// The session is process-wide state, and a forked child must not share its parent's connection.
#include "platform/registry/registry_session.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
  // The parent's change group is the parent's: the child writes on its own.
  s.groupDepth = 0;
  s.groupBroken = false;
  s.mutex.unlock();
}

// getenv("NIMBOVA_DEVICE") for every registry call, without a walk over the whole environment
// comparing names while the variable's entry stays where it was found with the same text. (A
// program's first load makes tens of thousands of calls, and the walk was a tenth of them.)
const char* DeviceVariable() {
  static const char kName[] = "NIMBOVA_DEVICE=";
  static char** seenEnviron = nullptr;
  static size_t seenIndex = 0;
  static const char* seenEntry = nullptr;
  static std::string seenText;
  char** env = environ;
  if (env && env == seenEnviron && seenEntry) {
    size_t i = 0;
    while (i < seenIndex && env[i]) ++i;
    if (i == seenIndex && env[i] == seenEntry && seenText == seenEntry)
      return seenEntry + sizeof kName - 1;
  }
  seenEnviron = env;
  seenEntry = nullptr;
  for (size_t i = 0; env && env[i]; ++i) {
    if (std::strncmp(env[i], kName, sizeof kName - 1) == 0) {
      seenIndex = i;
      seenEntry = env[i];
      seenText = seenEntry;
      return seenEntry + sizeof kName - 1;
    }
  }
  return nullptr;
}

// The store's path, worked out again only when the environment that names the device root
// changed: every registry call asks for it, and building it made several strings per call.
const std::string& CurrentStorePath() {
  static const char* const kNames[] = {"NIMBOVA_DEVICE", "XDG_DATA_HOME", "HOME"};
  static std::string seen[3];
  static bool set[3] = {};
  static bool known = false;
  static std::string path;
  // A root named by NIMBOVA_DEVICE depends on nothing else: one look when it stays the same.
  const char* device = DeviceVariable();
  if (known && device && *device && set[0] && seen[0] == device) return path;
  bool same = known;
  for (int i = 0; i < 3 && same; ++i) {
    const char* v = getenv(kNames[i]);
    same = (v != nullptr) == set[i] && (!v || seen[i] == v);
  }
  if (!same) {
    for (int i = 0; i < 3; ++i) {
      const char* v = getenv(kNames[i]);
      set[i] = v != nullptr;
      seen[i] = v ? v : "";
    }
    path = nvdev::RegistryPath();
    known = true;
  }
  return path;
}

RegistryStore* Store() {
  std::call_once(g_atforkOnce, [] { pthread_atfork(ForkPrepare, ForkParent, ForkChild); });
  RegistrySession& s = Session();
  const std::string& path = CurrentStorePath();
  // Every call ends its transactions; one still open was left by a call whose commit and
  // rollback both failed, and closing the connection is what ends it.
  if (s.store && s.store->path() == path && (s.groupDepth > 0 || s.store->OutsideTransaction()))
    return s.store.get();
  // A group whose connection is lost (another device root) has lost its transaction with it.
  if (s.groupDepth > 0) s.groupBroken = true;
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
