// Reads through this process's cache: what a key holds is loaded from the store once and then
// served from the cache for as long as the device's change counter says it is current. Called
// with the session's lock held and the cache synced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/cached_key.h"
#include "platform/registry/read_scope.h"
#include "platform/registry/registry_store.h"

namespace nvreg {

// Adds to the count KeyValueLoads gives (key_reads.h).
void CountKeyValueLoads(uint64_t keys);

// False on a read error; within a KeyByKeyReads scope only the key itself is read.
[[nodiscard]] bool LoadValues(RegistryStore& store, int64_t id, CachedKey& k);
[[nodiscard]] bool LoadSubKeys(RegistryStore& store, int64_t id, CachedKey& k);

// 1: exists; 0: deleted; -1: error.
[[nodiscard]] int KeyExists(RegistryStore& store, int64_t id, int64_t* mtime = nullptr);

// Follows folded names from a key; ERROR_FILE_NOT_FOUND when one is missing.
[[nodiscard]] LONG Walk(RegistryStore& store, ReadScope& rs, int64_t from,
                        const std::vector<std::u16string>& folds, size_t begin, int64_t* id);

// The error for "not found" on a key that may itself have been deleted meanwhile.
[[nodiscard]] LONG MissingOr(RegistryStore& store, int64_t key, LONG missing);

// The key a handle stands for (-1: a key gone from this store), its root and its path.
[[nodiscard]] LONG Resolve(RegistryStore& store, ReadScope& rs, HKEY h, int64_t* id,
                           int64_t* root = nullptr, std::vector<std::u16string>* folds = nullptr);

// The first steps of a call on an open key, with the session's lock held: the store, and the
// key the handle stands for (-1: a key gone from this store). ERROR_CANTOPEN without a store,
// else what Resolve says.
[[nodiscard]] LONG BeginKeyCall(HKEY h, RegistryStore** store, int64_t* key);

// The cached key a handle stands for, with its sub-keys and/or its values loaded, for a call
// that only reads.
[[nodiscard]] LONG ReadKey(HKEY h, bool subKeys, bool values, CachedKey** out);

}  // namespace nvreg
