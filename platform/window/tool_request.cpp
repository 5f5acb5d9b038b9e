// Taking and answering the device tool's requests (see tool_request.h).
#include "platform/window/tool_request.h"

#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

namespace nvwin {

ToolRequest::ToolRequest(const char16_t* name) : name_(name), message_(RegisterWindowMessageW(name)) {}

bool ToolRequest::Take(WPARAM number) {
  std::lock_guard<std::mutex> lk(mutex_);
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
