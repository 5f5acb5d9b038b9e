// The automatic update trigger of the programs that stay open (the console and the Today item).
// Their timers call CheckUpdateNeeded, which decides from the update options' next-update time,
// a network change, a finished desktop synchronisation, the daily window, the spacing after
// failed attempts, the battery and the cellular carrier whether an automatic download must
// start now, and starts the updater with DownloadWeatherData. It also ends an updater download
// that has hung (CheckHungDownload).
//
// The trigger's state is program-wide and unlocked: it runs on the program's main (timer) thread.
#pragma once

#include "platform/base/types.h"

// The product key's text written by the updater at every progress of a download (UTC).
#define NV_LAST_DOWNLOAD_TIMESTAMP u"LastDownloadTimeStamp"
// The product key's texts of the last download's connection, which tell a person what came of
// it: the UTC time of the last download that had a connection, and, while the latest one could
// not make one, "YYYY/MM/DD hh:mm:ss why" (UTC) of that failure.
#define NV_LAST_CONNECTED_DOWNLOAD_TIMESTAMP u"LastConnectedDownloadTimeStamp"
#define NV_DOWNLOAD_CONNECTION_FAILURE u"DownloadConnectionFailure"

// An updater run was started by this program and nobody has said it ended.
void SetUpdatePending();
void ClearUpdatePending();
bool IsUpdatePending();

// Entries of the device's IP address table; 0 when it cannot be read.
DWORD GetIpAddressCount();

// Starts the updater for an automatic download ("/automaticactivesyncdownload" after a desktop
// synchronisation, else "/automaticdownload") unless an updater download holds the "NVUpdater"
// marker. Only when the updater was started is the update marked pending and "Nimbova Update
// Process Has Been Started" broadcast; true then.
bool DownloadWeatherData(bool afterActiveSync);

// Ends an updater download that has made no progress for more than 30 minutes and clears the
// pending mark. Only the download recorded under ProcID_NVUpdater_Download is ended, and only
// while that process is a running updater that no other updater task has recorded as its own.
void CheckHungDownload();

// The timer's check; starts the updater when an automatic update is wanted now. useLoadedData:
// the program's locations are current in memory (the console), else their stored weather is
// looked at (the Today item). True when the check started the updater.
bool CheckUpdateNeeded(bool useLoadedData);

// A network change seen outside the trigger (the Today item's wait on the network event): the
// next check takes it as a reason to update, as it does a new address of its own, and clears it.
void SetNetworkChangedMark();
void ClearNetworkChangedMark();

// The UTC time of this program's last automatic attempt; all zero before the first one.
SYSTEMTIME GetLastAutomaticAttempt();
// Forgets the last attempt, so that no spacing holds back the next one (the Today item at the
// start of its builder).
void ClearLastAutomaticAttempt();

// Lets the update options' next-update decision see the trigger's last automatic attempt and
// the connection state. A program that runs the trigger calls it once at start.
void ConnectUpdateOptionsToAutomaticUpdate();

// Puts the trigger's state back to how a program starts (the tests run several starts in one
// process).
void ResetAutomaticUpdateState();
