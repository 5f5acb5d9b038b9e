#include "core/signalling/ProcessControl.h"

#include "core/base/LogSink.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

struct QuitSearch {
  LPCWSTR title;
  size_t titleLength;
  HWND ownWindow;
  bool found;
};

BOOL CALLBACK RequestQuitOfWindow(HWND window, LPARAM param) {
  QuitSearch* search = (QuitSearch*)param;
  WCHAR text[1024];
  text[0] = 0;
  GetWindowTextW(window, text, 1024);
  text[1023] = 0;
  // Same length and containing the title: the same title, so "NVUpdater" never matches a
  // window called "NVUpdater2".
  if (wcslen(text) != search->titleLength || !wcsstr(text, search->title)) return TRUE;
  if (window == search->ownWindow) return TRUE;
  search->found = true;
  UINT abort = m_NV_Msg_AbortDownload.load();
  if (abort != 0) PostMessageW(window, abort, 0, 0);
  PostMessageW(window, WM_QUIT, 0, 0);
  LogMessage(u"Requesting other instance of %s to terminate", search->title);
  return TRUE;
}

const LPCWSTR kUpdaterTaskProcessValues[] = {
    NV_PROCID_UPDATER_DOWNLOAD,
    NV_PROCID_UPDATER_ONLINECHECK,
    NV_PROCID_UPDATER_ICONSEARCH,
    NV_PROCID_UPDATER_TESTCOMMS,
    NV_PROCID_UPDATER_LOCALPROCESSING,
    NV_PROCID_UPDATER_REBUILDIMAGEICONS,
    NV_PROCID_UPDATER_ADDLOCATIONUSINGGPS,
    NV_PROCID_UPDATER_ADDLOCATIONUSINGIPADDRESS,
    NV_PROCID_UPDATER_ADDNEARESTLOCATIONTOPOSITION,
};

// Helper processes in the order they are ended. Not every updater task: the stop-all routine
// leaves the add-location-from-address task alone.
const LPCWSTR kHelperProcessValues[] = {
    NV_PROCID_UPDATER_DOWNLOAD,
    NV_PROCID_UPDATER_ONLINECHECK,
    NV_PROCID_UPDATER_ICONSEARCH,
    NV_PROCID_UPDATER_TESTCOMMS,
    NV_PROCID_UPDATER_LOCALPROCESSING,
    NV_PROCID_UPDATER_REBUILDIMAGEICONS,
    NV_PROCID_ABOUT,
    NV_PROCID_UPDATER_ADDLOCATIONUSINGGPS,
    NV_PROCID_UPDATER_ADDNEARESTLOCATIONTOPOSITION,
    NV_PROCID_NVCMSTUB,
};

}  // namespace

std::span<const LPCWSTR> UpdaterTaskProcessValues() { return kUpdaterTaskProcessValues; }

bool RecordProcessId(LPCWSTR valueName) {
  DWORD id = GetCurrentProcessId();
  if (RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, id)) return true;
  return RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, id);
}

bool TerminateProcessById(DWORD processId) {
  // A recorded id may by now belong to this very process (ids are reused); ending ourselves
  // would be the worst possible reading of "end the stuck one".
  if (processId == GetCurrentProcessId()) {
    LogMessage(u"TerminateProcessById - process %u is this process - left alone", processId);
    return false;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  if (!process) {
    // Not a running program of this device (ended, or an id some other program now has).
    LogMessage(
        u"TerminateProcessById - process %u is not a running program of this device - left alone",
        processId);
    return false;
  }
  BOOL ended = TerminateProcess(process, 999);
  if (!ended) {
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_HANDLE)
      LogMessage(u"Terminating process failed - error = %d", (int)error);
  }
  CloseHandle(process);
  return ended != FALSE;
}

bool RequestOtherInstanceToQuit(LPCWSTR title, HWND ownWindow) {
  if (!title) return false;
  RegisterWindowMessages();
  QuitSearch search{title, wcslen(title), ownWindow, false};
  EnumWindows(RequestQuitOfWindow, (LPARAM)&search);
  return search.found;
}

void StopAllHelperProcesses(DWORD waitMs) {
  BroadcastAbortDownload();
  Sleep(waitMs + 1000);
  for (LPCWSTR value : kHelperProcessValues) {
    DWORD processId = 0;
    if (RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, &processId))
      TerminateProcessById(processId);
  }
  BroadcastUpdateFinished();
  BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
}
