// This process's side of the device registry: its connection to the store, the cache of what it
// read, its open key handles, all under one lock that every registry call takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/registry/key_handles.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/value_cache.h"

namespace nvreg {

struct RegistrySession {
  std::mutex mutex;
  std::unique_ptr<RegistryStore> store;
  // Changes when the connection does (another device root, a forked child, a connection given
  // up): handles then find their keys again by path.
  uint64_t epoch = 1;
  ValueCache cache;
  KeyHandles handles;
  // Open change groups (change_group.h): while above 0 the connection stays inside the group's
  // transaction and every write of the process joins it.
  int groupDepth = 0;
  // A call inside the group failed in a way that left the group unsure; it can only be abandoned.
  bool groupBroken = false;
  // What waits for the outermost group's commit (change_group.h WhenCommitted), with its tag.
  std::vector<std::pair<const void*, std::function<void()>>> afterCommit;
};

// The process's one session; never destroyed, so threads still running at exit may use it.
[[nodiscard]] RegistrySession& Session();

// The store for a call, with the cache made current; null when it cannot be opened. The
// connection follows the device root, which tests change. Called with the session's lock held.
[[nodiscard]] RegistryStore* BeginCall();

// Gives up a connection left inside a transaction it could not end, which would otherwise hold
// the store's locks and an old snapshot for good; the next call opens a new one. Called with the
// session's lock held.
void DropStore();

}  // namespace nvreg
