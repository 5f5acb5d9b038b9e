// The shell's notification bubbles (SHNotificationAdd and its siblings) and MessageBeep.
//
// A bubble is kept on the device while it stands: in the registry store (HKEY_LOCAL_MACHINE
// "Platform\ShellNotifications", one sub-key per class and id), so that every program of the
// device finds it, and every change is written as a line to run/notifications.log, where a user
// of a headless device sees it. A device shown on the host's desktop (NIMBOVA_DISPLAY=sdl) also
// hands each new or changed bubble to the host's notifications (notify-send, when present). The sound of MessageBeep goes to run/sound.log likewise.
#pragma once

#include <string>

#include "platform/base/types.h"

// The same type as the imaging header's, declared again so that either may come first.
typedef GUID CLSID;

typedef enum _SHNP {
  SHNP_INFORM = 0x1b1,  // a bubble shown at once
  SHNP_ICONIC = 0,      // an icon on the title bar only
} SHNP;

// Which fields SHNotificationUpdate changes.
#define SHNUM_PRIORITY 0x0001
#define SHNUM_DURATION 0x0002
#define SHNUM_ICON 0x0004
#define SHNUM_HTML 0x0008
#define SHNUM_TITLE 0x0010

typedef struct _SHNOTIFICATIONDATA {
  DWORD cbStruct;
  DWORD dwID;
  SHNP npPriority;
  DWORD csDuration;  // seconds
  HICON hicon;
  DWORD grfFlags;
  CLSID clsid;
  HWND hwndSink;
  LPCWSTR pszHTML;
  LPCWSTR pszTitle;
  LPARAM lParam;
} SHNOTIFICATIONDATA, *PSHNOTIFICATIONDATA;

// Adds a bubble (an existing one of the same class and id is replaced). ERROR_SUCCESS, or
// ERROR_INVALID_PARAMETER for a missing record or one of the wrong size, ERROR_ACCESS_DENIED when
// the device cannot keep it.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd);
// Changes the fields the mask names of the bubble of pndNew's class and id; ERROR_NOT_FOUND when
// there is none.
LRESULT SHNotificationUpdate(DWORD grnumUpdateMask, SHNOTIFICATIONDATA* pndNew);
// Fills the record with the bubble of that class and id (the texts are not handed out: pszHTML
// and pszTitle come back null); ERROR_NOT_FOUND when there is none.
LRESULT SHNotificationGetData(const CLSID* pclsid, DWORD dwID, SHNOTIFICATIONDATA* pndBuffer);
// Takes the bubble away; ERROR_NOT_FOUND when there is none.
LRESULT SHNotificationRemove(const CLSID* pclsid, DWORD dwID);

#ifndef MB_OK
#define MB_OK 0x00000000L
#endif
// Plays the system sound of the type (MB_OK, MB_ICONEXCLAMATION, ...): a line in run/sound.log.
BOOL MessageBeep(UINT uType);

namespace nvshell {
// The texts of a bubble that stands (for tests and the device tool); false when there is none.
bool GetNotificationTexts(const CLSID& clsid, DWORD id, std::u16string* title, std::u16string* html);
// The number of bubbles that stand now.
int CountNotifications();
}  // namespace nvshell
