// The device registry: one store shared by every program of the device. Keys and values keep
// the handheld's semantics: names compare without regard to case, sub-keys and values enumerate
// in the order they were created, a value keeps its place when it is written again, and every
// change is visible to the other programs of the device as soon as the call returns.
#pragma once

#include "platform/base/types.h"

typedef DWORD REGSAM;

// The predefined root keys; always open, never closed or deleted.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Access rights. The handheld accepts them but does not restrict what a handle may do, and
// neither do we.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0000
#define REG_OPTION_VOLATILE 0x0001

// RegCreateKeyExW's disposition.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Every function returns ERROR_SUCCESS or the error code (also left as the thread's last error).
// When the store cannot be opened (its file refused or damaged) every call gives ERROR_CANTOPEN;
// a read the store refuses gives ERROR_CANTREAD; a change it refuses (busy past the time-out,
// disk full, read-only) gives ERROR_CANTWRITE, or ERROR_CANTREAD when it could not look before
// writing, and nothing of it is kept. A failed open or create gives no handle.
// Key paths are relative to the given key, components separated by '\'.

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);
// Creates the key and any missing parents in one change.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                     DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);

// A null or empty name is the key's default value. With lpData null, *lpcbData receives the
// size. A buffer too small gives ERROR_MORE_DATA with the needed size in *lpcbData. The stored
// type is always reported, whatever it is.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
// REG_DWORD takes exactly 4 bytes; REG_SZ is stored as given (the caller includes the
// terminator). Fails with ERROR_KEY_DELETED when the key no longer exists.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes the key with all its sub-keys and values, as the handheld does.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Index-based enumeration in creation order; ERROR_NO_MORE_ITEMS past the end. *lpcchName is
// the buffer's size in characters (terminator included) and receives the name's length.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                   LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                   FILETIME* lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Longest names in characters without terminator, longest data in bytes.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
// Changes are durable once made; this also pushes them into the store's main file.
LONG RegFlushKey(HKEY hKey);

// The suite calls these by their generic names.
#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
