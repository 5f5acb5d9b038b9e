// Keeping the cache in step with the shared counter is the one place where a read decides
// whether what it knows is still true.
#include "platform/registry/value_cache.h"

namespace nvreg {
namespace {

// Far more than the suite's whole tree; past it the cache starts afresh.
constexpr size_t kCacheLimitBytes = 32u << 20;

}  // namespace

void ValueCache::Clear(uint64_t tag) {
  keys_.clear();
  bytes_ = 0;
  tag_ = tag;
}

void ValueCache::Sync(ChangeCounter& counter) {
  uint64_t now = counter.Load();
  if ((now & 1) == 0 && now == tag_ && bytes_ <= kCacheLimitBytes) return;
  if (now & 1) now = counter.Repair(now);
  Clear((now & 1) ? kNoTag : now);
}

CachedKey* ValueCache::Find(int64_t id) {
  auto it = keys_.find(id);
  return it == keys_.end() ? nullptr : &it->second;
}

}  // namespace nvreg
