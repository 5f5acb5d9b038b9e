// The cellular connections the schedule page offers for "connect using this connection". This
// device's connection manager names no cellular connections, so the list is always empty.
#pragma once

#include "platform/base/types.h"

class CConnectionState;

// The number of connection names written into the buffer (size characters): always 0 here.
// Logged when the connection manager may be used.
[[nodiscard]] int GetListOfAvailableCellularConnections(CConnectionState& state, WCHAR* buffer,
                                                        int size);
