// Handles are numbers of this process; none is ever given twice, so a closed handle stays dead.
#include "platform/registry/key_handles.h"

#include "platform/registry/store_sql.h"

namespace nvreg {

bool IsPredefined(HKEY h, int64_t* root) {
  if (h == HKEY_CURRENT_USER) {
    *root = kRootCurrentUser;
    return true;
  }
  if (h == HKEY_LOCAL_MACHINE) {
    *root = kRootLocalMachine;
    return true;
  }
  return false;
}

HKEY KeyHandles::Add(KeyHandle handle) {
  uintptr_t v = next_;
  next_ += 4;
  handles_.emplace(v, std::move(handle));
  return reinterpret_cast<HKEY>(v);
}

KeyHandle* KeyHandles::Find(HKEY h) {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
  return it == handles_.end() ? nullptr : &it->second;
}

bool KeyHandles::Remove(HKEY h) { return handles_.erase(reinterpret_cast<uintptr_t>(h)) != 0; }

}  // namespace nvreg
