// Keeping the device clock right: handheld clocks drift, and weather records, expiry times and
// time stamps are only as good as the clock. The updater asks internet time servers (the Time
// Protocol of RFC 868 on TCP port 37) and sets the clock when it is off by 2 minutes or more,
// but only when two servers agree, so one wrong server cannot move it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

// One time server: an IPv4 address and port, both in host order.
struct CTimeServer {
  uint32_t address;
  uint16_t port;
};

// The servers to ask, in order: the text value "TimeServers" of the product key ("a.b.c.d" or
// "a.b.c.d:port", separated by ';'), else six public servers on port 37. Entries that do not
// read are left out.
std::vector<CTimeServer> GetTimeServers();
// Reads a server list text as GetTimeServers does.
std::vector<CTimeServer> ParseTimeServers(const std::u16string& text);

// The UTC time a Time Protocol answer stands for, read in the 136-year era that lies nearest to
// the reference time (the device clock), so that the 2036 wrap does not give 1900.
SYSTEMTIME TimeProtocolToSystemTime(uint32_t seconds, const SYSTEMTIME& referenceUtc);

// Asks the servers on a thread of its own while pumping the caller's messages; true with the
// server time when one answered in time. *confirmed (when given) tells whether a second server
// agreed within 2 minutes.
bool GetTimeFromServer(SYSTEMTIME* utc, bool* confirmed = nullptr);
// True when the clock is right (the stamp is written) or was corrected (only with correct, and
// only when two servers agreed).
bool CheckDeviceClock(bool correct);
// Sets the device clock and writes the stamp; false when the clock could not be set.
bool UpdateSysTime(const SYSTEMTIME& utc);
// The manual clock update: fetch, announce the clock stage, set.
bool UpdateClockFromServer();
// Whether the automatic check is due (a missing stamp is due, as is one in the future).
bool IsClockCheckDue();
// The same at a given UTC time and rate in minutes.
bool IsClockCheckDueAt(const SYSTEMTIME& utcNow, int rateMinutes);
// Writes LastSystemClockCheckTimeStamp (UTC now), or deletes it.
void SaveClockCheckTimestamp(bool remove);
// The stamp; all zero when missing.
SYSTEMTIME ReadClockCheckTimestamp();
