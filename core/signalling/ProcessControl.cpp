#include "core/signalling/ProcessControl.h"

#include "core/base/LogSink.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/toolhelp/toolhelp.h"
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

// The program that records itself under each value other than the updater's task values.
struct ProcessValueProgram {
  LPCWSTR value;
  LPCWSTR program;
};
const ProcessValueProgram kProgramProcessValues[] = {
    {NV_PROCID_SKYLOOM, u"Skyloom.exe"},
    {NV_PROCID_SKYTUNE, u"Skytune.exe"},
    {NV_PROCID_ABOUT, u"about.exe"},
    {NV_PROCID_NVCMSTUB, u"nvcmstub.exe"},
};

// The recorded id of a value, 0 when none is recorded or it names the calling process.
DWORD RecordedOtherProcess(LPCWSTR valueName) {
  DWORD processId = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, &processId)) return 0;
  return processId == GetCurrentProcessId() ? 0 : processId;
}

// A handle to wait on for each helper recorded and still running as its own program, one per
// process also when several values name it; at most one per helper value.
size_t OpenRunningHelpers(HANDLE* handles, DWORD* ids, size_t capacity) {
  size_t count = 0;
  for (LPCWSTR value : kHelperProcessValues) {
    const DWORD processId = RecordedOtherProcess(value);
    if (processId == 0 || count == capacity) continue;
    bool seen = false;
    for (size_t i = 0; i < count; ++i) seen = seen || ids[i] == processId;
    if (seen || !IsRunningProgram(processId, ProgramOfProcessValue(value))) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process) continue;
    ids[count] = processId;
    handles[count++] = process;
  }
  return count;
}

// The helpers were asked to stop; those that do are not ended, and the wait ends as soon as
// the last of them has gone (at once when none runs), never later than the limit.
void WaitForHelpersToEnd(DWORD limitMs) {
  constexpr size_t kCapacity = sizeof kHelperProcessValues / sizeof kHelperProcessValues[0];
  HANDLE handles[kCapacity];
  DWORD ids[kCapacity];
  const size_t count = OpenRunningHelpers(handles, ids, kCapacity);
  if (count == 0) return;
  (void)WaitForMultipleObjects((DWORD)count, handles, TRUE, limitMs);
  for (size_t i = 0; i < count; ++i) CloseHandle(handles[i]);
}

}  // namespace

std::span<const LPCWSTR> UpdaterTaskProcessValues() { return kUpdaterTaskProcessValues; }

bool RecordProcessId(LPCWSTR valueName) {
  DWORD id = GetCurrentProcessId();
  if (RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, id)) return true;
  return RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, id);
}

void ForgetProcessId(LPCWSTR valueName) {
  DWORD recorded = 0;
  if (RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName, &recorded) &&
      recorded == GetCurrentProcessId())
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, valueName);
}

LPCWSTR ProgramOfProcessValue(LPCWSTR valueName) {
  if (!valueName) return nullptr;
  for (const ProcessValueProgram& entry : kProgramProcessValues)
    if (wcscmp(entry.value, valueName) == 0) return entry.program;
  for (LPCWSTR value : kUpdaterTaskProcessValues)
    if (wcscmp(value, valueName) == 0) return NV_UPDATER_PROGRAM_FILE;
  return nullptr;
}

bool IsRunningProgram(DWORD processId, LPCWSTR programFile) {
  if (processId == 0 || !programFile) return false;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPNOHEAPS | TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID != processId) continue;
    entry.szExeFile[MAX_PATH - 1] = 0;
    found = _wcsicmp(entry.szExeFile, programFile) == 0;
    break;
  }
  CloseToolhelp32Snapshot(snapshot);
  return found;
}

bool TerminateRecordedProcess(LPCWSTR valueName) {
  const DWORD processId = RecordedOtherProcess(valueName);
  if (processId == 0) return false;
  LPCWSTR program = ProgramOfProcessValue(valueName);
  // Ids are reused: the id may by now belong to another program of the device.
  if (!IsRunningProgram(processId, program)) {
    LogMessage(u"Process %u recorded as %s is not a running %s - left alone", processId, valueName,
               program ? program : u"program");
    return false;
  }
  return TerminateProcessById(processId);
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
  WaitForHelpersToEnd(waitMs + 1000);
  for (LPCWSTR value : kHelperProcessValues) (void)TerminateRecordedProcess(value);
  BroadcastUpdateFinished();
  BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
}
