// The device's file system. Device paths ("\program files\quelmor\nimbova\NV_upd.txt") name
// files under the device root's fs/ folder. Every existing component of a path is found without
// regard to case; a new name keeps the case it was given. A path never leads outside fs/: ".."
// components and symbolic links that point out (or nowhere) are refused with ERROR_ACCESS_DENIED,
// also when such a link takes the place of a folder or file while a call runs. Making a new name
// is one step for the whole device: two programs making "a.txt" and "A.TXT" at once leave one
// entry, and the second finds the first's.
//
// The handheld has no current folder: a path without a leading '\' is taken from the root as
// well, and '/' separates components like '\'.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/types.h"

namespace nvfs {

// The Linux path of a device path, or "" with the thread's last error set. With forCreate false
// the whole path must exist (ERROR_FILE_NOT_FOUND for a missing last component,
// ERROR_PATH_NOT_FOUND for a missing folder); with forCreate true only its folder must exist
// and a missing last component keeps the case given. ERROR_INVALID_NAME for wildcards and
// other characters no name may hold.
std::string HostPath(const char16_t* devicePath, bool forCreate);

// As HostPath, but nothing needs to exist: missing components keep the case given. "" only for
// a path that is invalid or leads outside fs/.
std::string MapPath(const char16_t* devicePath);

// The device path of a Linux path inside fs/ ("\" for fs/ itself), or "" when it lies outside.
std::u16string DevicePath(const std::string& hostPath);

}  // namespace nvfs

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// Asynchronous I/O is not offered: the OVERLAPPED argument must be null.
struct _OVERLAPPED;
typedef struct _OVERLAPPED* LPOVERLAPPED;

#ifndef NV_LARGE_INTEGER_DEFINED
#define NV_LARGE_INTEGER_DEFINED
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
#endif

// The handheld's layout: dwOID where the desktop has its reserved words and short name.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// File handles are kernel handles: CloseHandle closes them. Share modes hold between every
// handle of the device: an open that the share mode of another open handle does not allow
// (or whose own share mode does not allow another handle's access) fails with
// ERROR_SHARING_VIOLATION. A truncating open truncates only once it is allowed. CREATE_ALWAYS
// and OPEN_ALWAYS on an existing file succeed with the last error ERROR_ALREADY_EXISTS.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reading at the end of the file succeeds with 0 bytes read.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Returns the new position's low part (its high part in *lpDistanceToMoveHigh), or
// INVALID_SET_FILE_POINTER with the last error set; on success the last error is NO_ERROR.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);
BOOL SetEndOfFile(HANDLE hFile);
// INVALID_FILE_SIZE with the last error set on failure (NO_ERROR when that is the real size).
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL FlushFileBuffers(HANDLE hFile);
// Linux keeps no settable creation time: GetFileTime reports the birth time where the file
// system records one (else the last write time), and SetFileTime leaves it.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// The copy carries the source's attributes and last write time. The target is replaced only
// once the copy is complete, so a failed copy leaves it as it was.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// Files and folders; fails with ERROR_ALREADY_EXISTS when the new name exists (a change of case
// only renames).
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// With MOVEFILE_REPLACE_EXISTING a file takes the new name in one step, over a file of that name
// (in any case) if there is one: whoever looks finds the old file or the new one, never neither.
// A read-only file or a folder at the new name is not replaced (ERROR_ACCESS_DENIED). Without
// the flag, as MoveFileW.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// ERROR_ACCESS_DENIED for a folder or a read-only file.
BOOL DeleteFileW(LPCWSTR lpFileName);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// FILE_ATTRIBUTE_DIRECTORY for a folder; a file is FILE_ATTRIBUTE_READONLY when nobody may
// write it, else FILE_ATTRIBUTE_NORMAL. INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
// Only FILE_ATTRIBUTE_READONLY of a file is kept (as the file's write permission); the other
// attributes have no place on Linux and are accepted without effect.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// The folder's entries whose names match the last component: '*' matches any run of
// characters, '?' exactly one, without regard to case; a pattern ending in ".*" also matches
// names without that extension, so "*.*" matches every name. "." and ".." are not listed; a
// link is listed with the details of what it leads to, and not at all when that lies outside fs/.
// Entries come sorted by name without regard to case. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Space of the file system that holds the folder (null: the device root).
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes,
                         PULARGE_INTEGER lpTotalNumberOfFreeBytes);

#define CreateFile CreateFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define DeleteFile DeleteFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW

// The C runtime on device paths. Streams are host streams in binary: the mode's 't' and 'b'
// make no difference (no line-end translation). On failure errno is set and so is the thread's
// last error.
std::FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
// 0 on success, -1 with errno on failure.
int _wremove(const WCHAR* filename);
int _wrename(const WCHAR* oldName, const WCHAR* newName);

// UTF-16 little-endian text in a binary stream, one code unit per two bytes. fgetws reads up to
// count - 1 code units, stopping after a line feed, and terminates the text; null at the end of
// the stream before any unit, or on an error. fputws writes the text without its terminator and
// returns a non-negative number, or EOF on an error.
WCHAR* fgetws(WCHAR* buffer, int count, std::FILE* stream);
int fputws(const WCHAR* text, std::FILE* stream);
