// Several values of one key written in one change of the registry. A program that keeps a few
// related values together (the download counters with the time of the last network access,
// added to after every transfer) writes them in one transaction instead of one per value: one
// commit, one change of the device's change counter, and the other programs never see some of
// them new and the rest old. The handheld has no such call; it is the layer's own.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace nvreg {

// One value to write, as RegSetValueExW takes it; with remove set, the value of that name is
// deleted instead (type, data and size unused), and one that is not there is no failure.
struct ValueWrite {
  LPCWSTR name;
  DWORD type;
  const BYTE* data;
  DWORD size;
  bool remove = false;
};

// Writes (or removes) every value of the open key in one change, in the order given (a name
// given twice ends as its last entry says). Each value is checked as RegSetValueExW checks it, all before any is
// written; a value that fails its check, or a store that refuses the change, leaves every value
// as it was. Returns ERROR_SUCCESS or the error code, also left as the thread's last error. No
// values at all is a success that changes nothing.
[[nodiscard]] LONG SetValues(HKEY hKey, const ValueWrite* values, size_t count);

}  // namespace nvreg
