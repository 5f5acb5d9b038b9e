// The device position from the GPS receiver, for the add-location commands, the default
// locations and the automatic GPS location of a download run. The receiver is found (a port
// text with "?") or taken from the GPS options; a fix is read within a time limit, asking the
// user in interactive use whether to keep waiting (No, and the search ends, where nobody is at
// the screen to answer); the position is kept in the GPS options.
#pragma once

#include "nvtexts/TextNames.h"
#include "platform/base/types.h"

// Language text of the question whether to keep waiting for a fix.
#define IDS_GPS_KEEP_WAITING kTextGpsNoPositionYet

// S_OK with the outputs filled (latitude North-positive, longitude West-positive, altitude in
// metres or 0, the fix time in UTC), else E_FAIL. The updater's abort ends the search at once.
HRESULT GetCurrentPosition(double* latitude, double* longitude, double* altitude, SYSTEMTIME* fixTime,
                           DWORD timeLimitMs, bool interactive, bool automatic);

// Whether the GPS options say a receiver is in use.
bool IsGpsInUse();
