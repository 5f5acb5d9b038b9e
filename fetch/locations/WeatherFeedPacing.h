// The stack sizes, wait pacing and result codes that the threads of a CWeatherFeed share.
#pragma once

#include "platform/base/types.h"

// Stack reservations of the location's threads.
inline constexpr DWORD kTemplateThreadStack = 983040;  // 960 KiB
inline constexpr DWORD kStationThreadStack = 524288;   // 512 KiB

// Pacing of the waits.
inline constexpr DWORD kOwnHandlePoll = 100;
inline constexpr DWORD kStationSlotPoll = 100;
inline constexpr DWORD kStationWaitPoll = 250;
inline constexpr DWORD kCurrentWaitPoll = 200;
inline constexpr DWORD kAbortGrace = 200;
inline constexpr DWORD kStationAbortGrace = 400;
// The current-conditions thread is signalled at its time-out, stopped for good 1 s later, and
// the wait ends at the latest 10 s after the time-out.
inline constexpr DWORD kCurrentStopAfter = 1000;
inline constexpr DWORD kCurrentGiveUpAfter = 10000;

inline constexpr int kResultSuccess = 200;
inline constexpr int kResultFailed = 400;
