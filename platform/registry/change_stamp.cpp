// The stamp comes from the registry's own session, so it follows the device root the same way
// the registry's connection does.
#include "platform/registry/change_stamp.h"

#include <mutex>

#include "platform/registry/registry_session.h"

namespace nvreg {

bool ReadChangeStamp(ChangeStamp* stamp) {
  RegistrySession& session = Session();
  std::lock_guard<std::mutex> lock(session.mutex);
  RegistryStore* store = BeginCall();
  if (!store) return false;
  stamp->connection = session.epoch;
  stamp->counter = store->counter().Load();
  return true;
}

}  // namespace nvreg
