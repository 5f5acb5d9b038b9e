// The device's notification database: timed starts of a program with a command line, kept on
// the device so that a start happens at its time even when no program of the suite runs.
//
// Records live in the registry store (HKEY_LOCAL_MACHINE "Platform\Notifications", one sub-key
// per record), so every program of the device sees the same database. The runner
// (nvk::RunDueUserNotifications, which `nvdevice notifyd` calls) starts each program whose start
// time (device local time) has come and removes its record, as the handheld does for a start
// that has fired.
#pragma once

#include "platform/base/types.h"

// Trigger types.
#define CNT_EVENT 1
#define CNT_TIME 2
#define CNT_PERIOD 3
#define CNT_CLASSICTIME 4

// Status of a record as CeGetUserNotification reports it.
#define CNS_SIGNALLED 1

typedef struct UserNotificationTrigger {
  DWORD dwSize;
  DWORD dwType;
  DWORD dwEvent;
  WCHAR* lpszApplication;
  WCHAR* lpszArguments;
  SYSTEMTIME stStartTime;  // local time
  SYSTEMTIME stEndTime;
} CE_NOTIFICATION_TRIGGER, *PCE_NOTIFICATION_TRIGGER;

typedef struct UserNotificationType {
  DWORD ActionFlags;
  WCHAR* pwszDialogTitle;
  WCHAR* pwszDialogText;
  WCHAR* pwszSound;
  DWORD nMaxSound;
  DWORD dwReserved;
} CE_USER_NOTIFICATION, *PCE_USER_NOTIFICATION;

typedef struct UserNotificationInfoHeader {
  HANDLE hNotification;
  DWORD dwStatus;
  CE_NOTIFICATION_TRIGGER* pcent;
  CE_USER_NOTIFICATION* pceun;
} CE_NOTIFICATION_INFO_HEADER, *PCE_NOTIFICATION_INFO_HEADER;

// Adds a record (hNotification null) or replaces the one given. Only CNT_TIME and
// CNT_CLASSICTIME records with an application are started by the runner; the user notification
// (dialog, sound) is not kept. Null with ERROR_INVALID_PARAMETER for a missing trigger, a trigger
// of the wrong size, a missing application or an invalid start time.
HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt,
                               CE_USER_NOTIFICATION* pceun);
// The handles of every record, in the order they were added. With too small an array (or none),
// only *pcHandlesNeeded is set and the result is TRUE when cHandles is 0, else FALSE with
// ERROR_INSUFFICIENT_BUFFER.
BOOL CeGetUserNotificationHandles(HANDLE* rghNotifications, DWORD cHandles, LPDWORD pcHandlesNeeded);
// Fills the buffer with a CE_NOTIFICATION_INFO_HEADER followed by the trigger and its texts
// (pceun is null). Too small a buffer: FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed;
// an unknown handle: FALSE with ERROR_INVALID_HANDLE.
BOOL CeGetUserNotification(HANDLE hNotification, UINT cBufferSize, LPDWORD pcBytesNeeded, LPBYTE pBuffer);
// Removes the record; FALSE with ERROR_INVALID_HANDLE when there is none.
BOOL CeClearUserNotification(HANDLE hNotification);

namespace nvk {
// Starts every program whose timed start has come (start time not later than the device's local
// time now) and removes its record; a program that cannot be started is reported on stderr and
// its record removed all the same (a fired start does not fire again). Returns the number
// started. Programs of the device started this way are not waited for.
int RunDueUserNotifications();
// Milliseconds from now (device local time) to the earliest timed start; -1 when none.
long long MillisecondsToNextUserNotification();
}  // namespace nvk
