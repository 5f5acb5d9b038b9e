// Opening a web address or a file with the host's handler, as the handheld's shell did.
//
// ShellExecuteExW hands the address (or, for a device file, its Linux path) to xdg-open as its
// one argument, never through a command interpreter, and does not wait for it. Every request is
// also appended to the device's run/shell.log, one line each (time in UTC, verb, file,
// parameters, and whether it went to xdg-open), so a device without a desktop still shows what
// the suite asked to open; the call then succeeds all the same. xdg-open takes no parameters,
// so lpParameters is only recorded.
#pragma once

#include "platform/base/types.h"

#define SEE_MASK_CLASSNAME 0x00000001
#define SEE_MASK_CLASSKEY 0x00000003
#define SEE_MASK_IDLIST 0x00000004
#define SEE_MASK_INVOKEIDLIST 0x0000000C
#define SEE_MASK_ICON 0x00000010
#define SEE_MASK_HOTKEY 0x00000020
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_CONNECTNETDRV 0x00000080
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_DOENVSUBST 0x00000200
#define SEE_MASK_FLAG_NO_UI 0x00000400

// hInstApp's failure values (a value above 32 means success).
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
// The last error of a request that no program of the host could open.
#define ERROR_NO_ASSOCIATION 1155L

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
typedef LPSHELLEXECUTEINFOW LPSHELLEXECUTEINFO;

// lpFile is an address with a scheme ("http://...", "mailto:...") or a device path of an existing
// file. The verb may be null, empty or "open". hProcess is always null (the handler is not a
// program of the device). Fails with ERROR_INVALID_PARAMETER for a bad structure or an empty
// file, ERROR_FILE_NOT_FOUND (hInstApp SE_ERR_FNF) for a device file that does not exist, and
// ERROR_NOT_SUPPORTED (hInstApp SE_ERR_NOASSOC) for another verb.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW lpExecInfo);
inline BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW lpExecInfo) { return ShellExecuteExW(lpExecInfo); }
