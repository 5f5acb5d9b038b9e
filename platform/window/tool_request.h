// How a program answers the device tool (nvdevice): the tool posts a registered message with a
// request number to every top-level window of the program, so the program must take each number
// once, and it says it is done by setting the named event "<message name> <number>", which the
// tool waits on. Screenshots and the tap/key driver share this. Internal to the area.
#pragma once

#include <mutex>
#include <string>

#include "platform/base/types.h"

namespace nvwin {

class ToolRequest {
 public:
  explicit ToolRequest(const char16_t* name);
  [[nodiscard]] bool Is(UINT msg) const { return message_ != 0 && msg == message_; }
  // True the first time a number comes: the request is posted to every top-level window of the
  // program, and only one of them answers it.
  [[nodiscard]] bool Take(WPARAM number);
  // The named event's name for a request number.
  [[nodiscard]] std::u16string DoneEventName(WPARAM number) const;

 private:
  const std::u16string name_;
  const UINT message_;
  std::mutex mutex_;
  WPARAM lastTaken_ = 0;
  // The device the last number was taken on (see the reset in tool_request.cpp).
  unsigned generation_ = 0;
};

// Sets (and lets go of) the named event that tells the tool a request is answered; the thread's
// last error is left as it was.
void SignalToolDone(const std::u16string& eventName);

}  // namespace nvwin
