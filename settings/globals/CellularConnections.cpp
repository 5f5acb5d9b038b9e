/*
 * Leaves the caller an empty string and a count of 0; a null or zero-sized buffer is not touched.
 */
#include "settings/globals/CellularConnections.h"

#include "core/log/DebugLog.h"
#include "core/update/ConnectionState.h"

int GetListOfAvailableCellularConnections(CConnectionState& state, WCHAR* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (state.m_ConnectionManagerEnabled) LogMessage(u"GetListOfAvailableCellularConnections");
  return 0;
}
