// Timed starts of the connection stub for scheduled updates. In scheduled mode the suite updates
// at fixed slots of the day: the updater registers in the device's notification database a start
// of nvcmstub for each slot of the next 24 hours (the device starts the stub at its time, and
// the stub decides whether to start the updater), and records the first slot as
// NextScheduledUpdateTime for the other programs.
#pragma once

#include "platform/base/types.h"

class CNVUpdateOptions;

// Registers a start of FOLDER\NAME with the arguments at the local time; with removeOld every
// earlier start of that name goes first. 0, E_INVALIDARG (something missing, or no such
// program) or E_FAIL.
HRESULT ScheduleRunApp(LPCWSTR folder, LPCWSTR name, LPCWSTR arguments, const SYSTEMTIME* localTime, bool removeOld);
// Clears (or, with listOnly, logs) every start whose program path contains the name.
HRESULT RemoveScheduledRuns(LPCWSTR name, bool listOnly);
// Replaces the stub's starts with those of the next 24 hours. Always true.
bool ConfigureNextScheduledUpdateEvents(const CNVUpdateOptions& options);

// Moves the local time forward to the next slot inside the daily window (stepping by the
// smallest update rate) and registers it; false outside scheduled mode or for a slot less than
// 9 minutes ahead.
bool FindNextUpdateSlot(const CNVUpdateOptions& options, SYSTEMTIME* slot, bool cellular);
// The smallest of the update, forecast, image and earthquake rates (minutes, compared unsigned).
int GetSmallestUpdateRateFor(const CNVUpdateOptions& options, bool cellular);
// Scheduled mode with the wish to wake the device for scheduled updates and keep it on.
bool IsForcePowerEnabled(const CNVUpdateOptions& options);
// Registers the stub's start at the slot when the device may be woken for it; true otherwise.
bool ScheduleStubStart(const CNVUpdateOptions& options, const SYSTEMTIME& localTime);
void SaveNextScheduledUpdateTime(const SYSTEMTIME& localTime);
