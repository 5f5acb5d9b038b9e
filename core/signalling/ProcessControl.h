// Process ids recorded in the registry, and the means to end a stuck program of the suite.
//
// Every program (not the libraries) writes its process id at start as a DWORD under its own
// value in the product key; the updater writes one value per task. A program that ends normally
// removes its own value again; one that was ended or crashed leaves it behind, so a recorded id
// may name a process that ended long ago, or by now a different program of the device
// altogether (ids are reused). Ending a process by a recorded value therefore only ever ends the
// program that records itself under that value, and never the calling process itself.
#pragma once

#include <span>

#include "platform/base/types.h"

// The values, DWORDs in the product key (NV_REGISTRY_KEY under HKEY_CURRENT_USER).
#define NV_PROCID_SKYLOOM u"ProcID_Skyloom"
#define NV_PROCID_SKYTUNE u"ProcID_Skytune"
#define NV_PROCID_ABOUT u"ProcID_About"
#define NV_PROCID_NVCMSTUB u"ProcID_NVCMStub"
#define NV_PROCID_UPDATER_DOWNLOAD u"ProcID_NVUpdater_Download"
#define NV_PROCID_UPDATER_ONLINECHECK u"ProcID_NVUpdater_OnlineCheck"
#define NV_PROCID_UPDATER_ICONSEARCH u"ProcID_NVUpdater_IconSearch"
#define NV_PROCID_UPDATER_TESTCOMMS u"ProcID_NVUpdater_TestComms"
#define NV_PROCID_UPDATER_LOCALPROCESSING u"ProcID_NVUpdater_LocalProcessing"
#define NV_PROCID_UPDATER_REBUILDIMAGEICONS u"ProcID_NVUpdater_RebuildImageIcons"
#define NV_PROCID_UPDATER_ADDLOCATIONUSINGGPS u"ProcID_NVUpdater_AddLocationUsingGPS"
#define NV_PROCID_UPDATER_ADDLOCATIONUSINGIPADDRESS u"ProcID_NVUpdater_AddLocationUsingIPAddress"
#define NV_PROCID_UPDATER_ADDNEARESTLOCATIONTOPOSITION \
  u"ProcID_NVUpdater_AddNearestLocationToPosition"

// Every value under which an updater task records its process id, NV_PROCID_UPDATER_DOWNLOAD
// first. The one list for each program that asks which task a recorded updater is doing.
[[nodiscard]] std::span<const LPCWSTR> UpdaterTaskProcessValues();

// Writes the calling process's id under the given value (creating the product key when needed).
bool RecordProcessId(LPCWSTR valueName);

// Removes the value when it still holds the calling process's id, for a program ending normally
// (a later start that recorded itself meanwhile keeps its own value).
void ForgetProcessId(LPCWSTR valueName);

// The program file ("Skytune.exe") that records its id under the value; null for another value.
[[nodiscard]] LPCWSTR ProgramOfProcessValue(LPCWSTR valueName);

// Whether the id names a running program of this device started from that file name.
[[nodiscard]] bool IsRunningProgram(DWORD processId, LPCWSTR programFile);

// Ends the process recorded under the value (exit code 999), but only when it runs the program
// that records itself there and is not the calling process. False when nothing was ended.
bool TerminateRecordedProcess(LPCWSTR valueName);

// Ends the process with exit code 999. False, and nothing done, when the id names no running
// program of this device or names the calling process.
bool TerminateProcessById(DWORD processId);

// Walks all top-level windows of the device; every one whose title is exactly the given title
// (read up to 1023 characters), other than ownWindow, is posted "Nimbova Abort Download" and then
// WM_QUIT. Returns whether such a window was found.
bool RequestOtherInstanceToQuit(LPCWSTR title, HWND ownWindow);

// Tells every program to abort its downloads, waits up to waitMs + 1000 ms for the recorded
// helpers that run (the updater's tasks, about and the connection stub; the console and the
// settings program are left alone) to end, ends those still running, and finally broadcasts
// "Nimbova Update Finished" and "Nimbova Reload" for all locations. With no helper running it
// does not wait at all. The recorded values stay in the registry.
void StopAllHelperProcesses(DWORD waitMs);
