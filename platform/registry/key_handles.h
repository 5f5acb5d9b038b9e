// The open keys of this process. A handle remembers its key's path (root and folded names) as
// well as its id, so that it finds its key again after the device root changed or the process
// forked.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace nvreg {

struct KeyHandle {
  int64_t id = 0;  // -1: a key gone from this store
  uint64_t epoch = 0;
  int64_t root = 0;
  std::vector<std::u16string> folds;
};

// The store's root key behind a predefined handle; false for any other handle.
[[nodiscard]] bool IsPredefined(HKEY h, int64_t* root);

class KeyHandles {
 public:
  [[nodiscard]] HKEY Add(KeyHandle handle);
  // Null for a handle that is not open.
  [[nodiscard]] KeyHandle* Find(HKEY h);
  // False for a handle that is not open.
  [[nodiscard]] bool Remove(HKEY h);

 private:
  std::unordered_map<uintptr_t, KeyHandle> handles_;
  uintptr_t next_ = 0x1000;
};

}  // namespace nvreg
