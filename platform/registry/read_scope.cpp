// A read scope runs its BEGIN and COMMIT as the store's own statements.
#include "platform/registry/read_scope.h"

#include "platform/registry/statement.h"

namespace nvreg {

void ReadScope::Start() {
  if (!open_ && store_.OutsideTransaction()) open_ = RunSimple(store_, kBeginRead);
}

void ReadScope::End() {
  if (open_) (void)RunSimple(store_, kCommit);
  open_ = false;
}

}  // namespace nvreg
