// ToolHelp snapshots of the device's processes, their threads and their heaps, for diagnostic
// reports.
//
// The processes of a snapshot are the programs of this device that are running (every program
// that started through the layer records itself on the device) and always the calling process;
// other processes of the host are not part of the device and never listed. Heaps are modelled:
// each process has one heap list entry (its default heap) with two blocks, the memory the
// process really uses (LF32_FIXED) and the address space it has reserved on top of that
// (LF32_BIGBLOCK).
#pragma once

#include "platform/base/types.h"

#define TH32CS_SNAPHEAPLIST 0x00000001
#define TH32CS_SNAPPROCESS 0x00000002
#define TH32CS_SNAPTHREAD 0x00000004
#define TH32CS_SNAPMODULE 0x00000008
#define TH32CS_SNAPALL (TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE)
#define TH32CS_SNAPNOHEAPS 0x40000000
#define TH32CS_GETALLMODS 0x80000000

typedef struct tagPROCESSENTRY32 {
  DWORD dwSize;  // set to sizeof(PROCESSENTRY32) before the call
  DWORD cntUsage;
  DWORD th32ProcessID;
  DWORD th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  TCHAR szExeFile[MAX_PATH];  // the program's file name, without folder
  DWORD th32MemoryBase;
  DWORD th32AccessKey;
} PROCESSENTRY32, *PPROCESSENTRY32, *LPPROCESSENTRY32;
typedef PROCESSENTRY32 PROCESSENTRY32W;
typedef LPPROCESSENTRY32 LPPROCESSENTRY32W;

typedef struct tagTHREADENTRY32 {
  DWORD dwSize;  // set to sizeof(THREADENTRY32) before the call
  DWORD cntUsage;
  DWORD th32ThreadID;
  DWORD th32OwnerProcessID;
  LONG tpBasePri;
  LONG tpDeltaPri;
  DWORD dwFlags;
  DWORD th32AccessKey;
  DWORD th32CurrentProcessID;
} THREADENTRY32, *PTHREADENTRY32, *LPTHREADENTRY32;

#define HF32_DEFAULT 1
#define HF32_SHARED 2

typedef struct tagHEAPLIST32 {
  DWORD dwSize;  // set to sizeof(HEAPLIST32) before the call
  DWORD th32ProcessID;
  DWORD th32HeapID;
  DWORD dwFlags;
} HEAPLIST32, *PHEAPLIST32, *LPHEAPLIST32;

#define LF32_FIXED 0x00000001
#define LF32_FREE 0x00000002
#define LF32_MOVEABLE 0x00000004
// Address space reserved for large allocations, counted as virtual memory.
#define LF32_BIGBLOCK 0x00000010

typedef struct tagHEAPENTRY32 {
  DWORD dwSize;  // set to sizeof(HEAPENTRY32) before the call
  HANDLE hHandle;
  DWORD dwAddress;
  DWORD dwBlockSize;
  DWORD dwFlags;
  DWORD dwLockCount;
  DWORD dwResvd;
  DWORD th32ProcessID;
  DWORD th32HeapID;
} HEAPENTRY32, *PHEAPENTRY32, *LPHEAPENTRY32;

// Takes a snapshot of what dwFlags asks for. Processes and threads cover the whole device;
// TH32CS_SNAPHEAPLIST covers the process th32ProcessID (0: the calling process) unless
// TH32CS_SNAPNOHEAPS is given. INVALID_HANDLE_VALUE on failure (ERROR_INVALID_PARAMETER for a
// process of the heap list that is not a running program of the device).
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// The same as CloseHandle.
BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot);

// First and next entry; FALSE with ERROR_NO_MORE_FILES past the last one, ERROR_INVALID_PARAMETER
// when dwSize is too small.
BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
inline BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return Process32First(hSnapshot, lppe); }
inline BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) { return Process32Next(hSnapshot, lppe); }
BOOL Thread32First(HANDLE hSnapshot, LPTHREADENTRY32 lpte);
BOOL Thread32Next(HANDLE hSnapshot, LPTHREADENTRY32 lpte);
BOOL Heap32ListFirst(HANDLE hSnapshot, LPHEAPLIST32 lphl);
BOOL Heap32ListNext(HANDLE hSnapshot, LPHEAPLIST32 lphl);
// The blocks of one heap of a heap-list snapshot.
BOOL Heap32First(HANDLE hSnapshot, LPHEAPENTRY32 lphe, DWORD th32ProcessID, DWORD th32HeapID);
BOOL Heap32Next(HANDLE hSnapshot, LPHEAPENTRY32 lphe);
