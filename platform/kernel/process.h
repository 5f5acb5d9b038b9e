// Processes of the device: starting a program with one command-line text, process handles and
// exit codes, ending a program, and the program entry point.
//
// A program of the device is an executable under the device's file system (fs/). Only such
// programs can be opened or ended: OpenProcess and TerminateProcess refuse any other process
// with ERROR_ACCESS_DENIED, and also a process id that now belongs to another process than the
// program that recorded itself under it.
#pragma once

#include <string>

#include "platform/base/types.h"

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _STARTUPINFOW {
  DWORD cb;
} STARTUPINFOW, *LPSTARTUPINFOW;

#define PROCESS_TERMINATE 0x0001
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS 0x001F0FFF
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

// Starts a program of the device. lpApplicationName is a device path
// ("\program files\quelmor\nimbova\nvupdater.exe") or a bare file name, looked for in the
// calling program's folder and then in "\windows" (".exe" is added when the name has no
// extension). lpCommandLine is the one text the new program reads back whole (GetCommandLineW,
// WinMain's argument); it does not repeat the program's name. Creation flags are accepted and
// ignored. The new program keeps this device. On success *lpProcessInformation receives a
// process handle and a handle standing for its primary thread (both waitable, both to be
// closed) and their ids.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);

// The command-line text this program was started with (empty when none).
LPWSTR GetCommandLineW();

// A handle to a running program of the device (ERROR_INVALID_PARAMETER for an id that names no
// process, ERROR_ACCESS_DENIED for a process that is not a program of this device).
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Ends the program with the given exit code (its handle becomes signalled once it is gone).
// ERROR_ACCESS_DENIED for a process that is not a program of this device or that has ended.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// STILL_ACTIVE while the process runs; then its exit code (all 32 bits, also for codes above
// 255 and for a process ended by TerminateProcess), the same through every handle, whether from
// CreateProcess or OpenProcess. A process killed by signal S gives 128 + S; one that vanished
// without anyone recording how counts as killed by SIGKILL (137). Never 0 for either.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
[[noreturn]] void ExitProcess(UINT uExitCode);

// With a null module: the device path of this program's file; with the module handle a shared
// library of the device was given (nvk::LibraryModuleOf), the device path of that library's file
// (for a program outside the device's file system, "\" followed by its file name). Returns the
// length copied without the terminator; a buffer too small receives a cut, terminated text, the
// return value is nSize and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// With a null name: this program's instance handle (the one given to WinMain).
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// Every program of the suite defines its entry point; the program entry shim calls it with this
// program's instance, no previous instance, the command-line text and SW_SHOWNORMAL (1), and
// ends the process with its result.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

namespace nvk {
// Records the exit code of this process for every program that holds a handle to it (the Linux
// exit status carries only 8 bits, and only for the parent). Called by the entry shim, by
// ExitProcess and on exit().
void RecordExitCode(DWORD exitCode);
// In a shared library of the device: the handle of the loaded library file that holds the address
// (the library entry shim gives it to the library's DllMain), which GetModuleFileNameW then
// names. Null when no loaded file holds the address.
HMODULE LibraryModuleOf(const void* address);
// The host path of the library file of a handle LibraryModuleOf gave; false for any other handle.
bool LibraryFileOf(HMODULE module, std::string* hostPath);
}  // namespace nvk
