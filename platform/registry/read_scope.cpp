// Ending a read transaction must not fail quietly: a connection left inside one would keep its
// old snapshot and keep this program from writing.
#include "platform/registry/read_scope.h"

#include "platform/registry/statement.h"

namespace nvreg {

void ReadScope::Start() {
  if (!open_ && store_.OutsideTransaction()) open_ = RunSimple(store_, kBeginRead);
}

void ReadScope::End() {
  if (open_ && !RunSimple(store_, kCommit)) (void)RunSimple(store_, kRollback);
  open_ = false;
}

}  // namespace nvreg
