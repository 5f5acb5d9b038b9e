// Reads within a write transaction, straight from the store: a change checks what it changes
// against the store itself, never against a cache another program may have outdated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/registry_store.h"

namespace nvreg {

// -1: error; 0: missing; 1: found.
[[nodiscard]] int FindChildInStore(RegistryStore& store, int64_t parent, const std::u16string& fold,
                                   int64_t* id);
[[nodiscard]] int KeyExistsInStore(RegistryStore& store, int64_t id, int64_t* mtime = nullptr);
// Follows folded names from a key; ERROR_FILE_NOT_FOUND when one is missing.
[[nodiscard]] LONG WalkInStore(RegistryStore& store, int64_t from,
                               const std::vector<std::u16string>& folds, size_t begin, int64_t* id);
// Sets a key's last-write time; false on a write error.
[[nodiscard]] bool Touch(RegistryStore& store, int64_t id, int64_t now);

}  // namespace nvreg
