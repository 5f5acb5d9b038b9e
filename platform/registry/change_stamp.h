// What other parts of the layer that keep something read from the registry (the device clock's
// offset and time zone) check before trusting it: a stamp that changes whenever the device's
// registry may have changed, at the cost of a lock and a load from shared memory.
#pragma once

#include <cstdint>

namespace nvreg {

struct ChangeStamp {
  uint64_t connection = 0;  // changes with the device root and on every new connection
  uint64_t counter = 0;     // the device's change counter; odd while a change is under way

  [[nodiscard]] bool Settled() const { return (counter & 1) == 0; }
  bool operator==(const ChangeStamp&) const = default;
};

// False when the store cannot be opened: then nothing read from it can be trusted either.
[[nodiscard]] bool ReadChangeStamp(ChangeStamp* stamp);

}  // namespace nvreg
