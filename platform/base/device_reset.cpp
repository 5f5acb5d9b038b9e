#include "platform/base/device_reset.h"

#include <mutex>
#include <vector>

#include "platform/base/verify.h"

namespace nvbase {
namespace {

// Registration runs during static initialization of any library, in any order: the list is made
// on first use.
std::mutex& ResetLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<void (*)()>& Resets() {
  static auto* resets = new std::vector<void (*)()>;
  return *resets;
}

}  // namespace

bool AddDeviceReset(void (*forget)()) {
  NV_VERIFY(forget != nullptr);
  std::lock_guard<std::mutex> lk(ResetLock());
  Resets().push_back(forget);
  return true;
}

void RunDeviceResets() {
  std::vector<void (*)()> resets;
  {
    std::lock_guard<std::mutex> lk(ResetLock());
    resets = Resets();
  }
  for (void (*forget)() : resets) forget();
}

void RemoveDeviceResets(bool (*inside)(void (*forget)(), const void* context), const void* context) {
  std::lock_guard<std::mutex> lk(ResetLock());
  std::erase_if(Resets(), [&](void (*forget)()) { return inside(forget, context); });
}

}  // namespace nvbase
