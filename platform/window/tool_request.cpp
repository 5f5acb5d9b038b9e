// Taking and answering the device tool's requests (see tool_request.h).
#include "platform/window/tool_request.h"

#include <atomic>

#include "platform/base/device_reset.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace nvwin {
namespace {

// Request numbers count from 1 again on a new device (the tool's tests number their screenshots
// per device): what was taken on the device before is forgotten.
std::atomic<unsigned> g_deviceGeneration{0};

void ForgetTakenRequests() { ++g_deviceGeneration; }

const bool kForgetsTakenRequests = nvbase::AddDeviceReset(&ForgetTakenRequests);

}  // namespace

ToolRequest::ToolRequest(const char16_t* name) : name_(name), message_(RegisterWindowMessageW(name)) {}

bool ToolRequest::Take(WPARAM number) {
  std::lock_guard<std::mutex> lk(mutex_);
  const unsigned generation = g_deviceGeneration.load();
  if (generation != generation_) {
    generation_ = generation;
    lastTaken_ = 0;
  }
  if (number == lastTaken_) return false;
  lastTaken_ = number;
  return true;
}

std::u16string ToolRequest::DoneEventName(WPARAM number) const {
  std::u16string event = name_ + u" ";
  for (char c : std::to_string((unsigned long long)number)) event.push_back((char16_t)c);
  return event;
}

void SignalToolDone(const std::u16string& eventName) {
  DWORD saved = GetLastError();
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (done) {
    SetEvent(done);
    CloseHandle(done);
  }
  SetLastError(saved);
}

}  // namespace nvwin
