// Several reads in a row share one read transaction, taken when the first is needed: one
// snapshot, and the store's read lock taken once. A single statement needs none.
#pragma once

#include "platform/registry/registry_store.h"

namespace nvreg {

class ReadScope {
 public:
  explicit ReadScope(RegistryStore& store) : store_(store) {}
  ~ReadScope() { End(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  void Start();
  void End();

 private:
  RegistryStore& store_;
  bool open_ = false;
};

}  // namespace nvreg
