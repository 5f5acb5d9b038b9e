// What this process knows of one key of the store; each part is filled when first needed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/value_table.h"

namespace nvreg {

struct CachedKey {
  bool known = false;  // exists and mtime
  bool exists = false;
  int64_t mtime = 0;
  std::u16string name;  // set where the key was listed as a sub-key
  int64_t parent = 0;   // set where the key was found under its parent
  // How many sub-keys had their values loaded one at a time: a program going through them all
  // then has the rest loaded in one statement.
  int childValueLoads = 0;
  bool valuesLoaded = false;
  ValueTable values;
  bool subKeysLoaded = false;
  std::vector<int64_t> subKeys;  // in creation order
  // Sub-key lookups by fold; 0 records a name known to be missing.
  std::unordered_map<std::u16string, int64_t> children;
};

}  // namespace nvreg
