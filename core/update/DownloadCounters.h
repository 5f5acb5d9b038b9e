// The download counters: how many bytes the updater has moved over the network, in total since
// the user last reset them, today, and in the latest run, kept apart for cellular connections
// and for every other kind. They live as DWORDs in the product key so that the console and the
// Today item can show them while the updater adds to them; LastNetworkAccess (local time,
// "%04d/%02d/%02d %02d:%02d:%02d") tells on which day the Today counters were last added to.
#pragma once

#include "platform/base/types.h"

#define NV_COUNTER_TOTAL u"DownloadCounterTotal"
#define NV_COUNTER_TODAY u"DownloadCounterToday"
#define NV_COUNTER_LATEST u"DownloadCounterLatest"
#define NV_COUNTER_CELLULAR_TOTAL u"DownloadCounterCellularTotal"
#define NV_COUNTER_CELLULAR_TODAY u"DownloadCounterCellularToday"
#define NV_COUNTER_CELLULAR_LATEST u"DownloadCounterCellularLatest"
#define NV_LAST_NETWORK_ACCESS u"LastNetworkAccess"

// The stored counter of the kind; 0 when missing.
DWORD GetDownloadCounterTotal(bool cellular);
DWORD GetDownloadCounterLatest(bool cellular);
// The same, but a LastNetworkAccess of another day than today first resets both Today counters,
// so the first look after midnight reads 0.
DWORD GetDownloadCounterToday(bool cellular);

// Write 0 to the cellular counter and then to the other one (creating the key when needed).
void ResetDownloadCountersToday();
void ResetDownloadCountersTotal();
// DownloadCounterLatest and DownloadCounterCellularLatest to 0: a new run begins.
void ResetLatestDownloadCounters();

// Adds an amount to the Total, Today and Latest counters of the connection in use (cellular
// unless the update options treat cellular like any other connection) and stamps
// LastNetworkAccess with the local time now; the first addition of a new day resets both Today
// counters first. Called from every download thread at once; the additions are serialised.
// A registry change per transfer cost the engine a quarter of its time, so additions are gathered
// in the process and stored as one change (stamp and counters together, never a part) at most
// once a second: the first addition after a quiet second is stored at once, the ones that follow
// within that second with the next one stored, by FlushDownloadCounters or at the program's exit.
// Additions of another day are stored apart, so that the Today counters roll over as they would
// one by one.
void AddDownloadedBytes(DWORD amount);
// Stores what the additions have gathered (nothing when there is none). The download run calls it
// at its end, the program's exit does; reading or resetting the counters here does it first.
void FlushDownloadCounters();
