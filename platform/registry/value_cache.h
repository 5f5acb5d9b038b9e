// This process's cache of the store's keys (their sub-keys, values and times), filled one whole
// key at a time. It stays exact through the device's change counter: it is kept only while the
// counter is even and still the one it was filled under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/registry/cached_key.h"
#include "platform/registry/change_counter.h"

namespace nvreg {

class ValueCache {
 public:
  // The counter value the contents belong to; kNoTag when they belong to none.
  [[nodiscard]] uint64_t tag() const { return tag_; }
  void set_tag(uint64_t tag) { tag_ = tag; }
  // Starts afresh under the given tag.
  void Clear(uint64_t tag);
  // At the start of every call: the contents are kept only while no other change has started
  // since they were filled.
  void Sync(ChangeCounter& counter);

  // The key's entry, made empty when missing.
  [[nodiscard]] CachedKey& Key(int64_t id) { return keys_[id]; }
  // The key's entry, or null when the key is not cached.
  [[nodiscard]] CachedKey* Find(int64_t id);
  // What a loaded part is thought to cost, against the cache's limit.
  void AddBytes(size_t n) { bytes_ += n; }

 private:
  uint64_t tag_ = kNoTag;
  size_t bytes_ = 0;
  std::unordered_map<int64_t, CachedKey> keys_;
};

}  // namespace nvreg
