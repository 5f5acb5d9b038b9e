// The console's start and end: reading the command line, handing a request to a console that
// already runs, loading the settings, starting the data worker, the message loop, and the
// clean-up that every way out goes through.
#include "console/program/ConsoleStartup.h"

#include <climits>
#include <string>

#include "core/records/ConsoleSettings.h"
#include "console/program/MainWindow.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/log/DebugLog.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/MessageLoop.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// The exit code of a start whose request names nothing the console can show.
constexpr int kRequestNotDoneExitCode = 1;

// The first of the three places where a skin named on the command line exists; empty for none.
SharedString FindSkinFile(LPCWSTR name) {
  SharedString candidate(name);
  if (FileExists(candidate.GetText())) return candidate;
  candidate.Format(u"%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"Skins", name);
  if (FileExists(candidate.GetText())) return candidate;
  candidate.Format(u"%s\\%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47002",
                   name);
  if (FileExists(candidate.GetText())) return candidate;
  return SharedString();
}

void RecordConsoleProcessId() {
  (void)TerminateRecordedProcess(NV_PROCID_SKYLOOM);
  (void)RecordProcessId(NV_PROCID_SKYLOOM);
}

void LoadConfiguration() {
  LogMessage(u"Skyloom::WinMain loading configuration data");
  DetectScreenDpi();
  NimbovaOptionsIcons().Load(nullptr);
  UnitSettings().Load(nullptr);
  ConsoleSettings().Load(nullptr);
  NVUpdateOptions().Load(nullptr);
  GPSOptions().Load(nullptr);
  g_Shell.notificationOptions = LoadNotificationOptions(nullptr);
  g_NotificationEvents.Load();
  WCHAR version[256] = {};
  FormatVersionText(nullptr, version, 256);
  LogMessage(u"%s", version);
  LogMemoryStatus(nullptr);
}

// The way out of every path: the worker stopped, the log written, the program-wide state freed.
void LeaveProgram() {
  ForgetProcessId(NV_PROCID_SKYLOOM);
  StopDataWorker();
  ClearLocationData();
  g_NotificationEvents.Clear();
  ReleaseImagingFactory();
  DebugLog().StopWriter();
  FreeProgramWideState();
}

}  // namespace

CConsoleRequest ParseConsoleCommandLine(LPCWSTR commandLine) {
  CConsoleRequest request;
  SharedString line(commandLine ? commandLine : u"");
  line.Trim();
  // Up to three words, each a number as a whole, through the checked reader: one beyond an int
  // reads as the nearer end, which names no location or view, where "%d" would wrap it into
  // one; and a word that only begins with a number ("2abc", "0x2") is no number, where "%d"
  // would take its start for a view or a state.
  long long numbers[3] = {-1, -1, -1};
  int read = 0;
  LPCWSTR rest = line.GetText();
  while (read < 3) {
    LPCWSTR start = rest;
    while (*start && iswspace(*start)) ++start;
    LPCWSTR end = start;
    while (*end && !iswspace(*end)) ++end;
    if (end == start) break;
    const std::u16string word(start, end);
    if (ScanWholeNumber(word.c_str(), INT_MIN, INT_MAX, &numbers[read]) == WholeNumber::kNone)
      break;
    ++read;
    rest = end;
  }
  if (read < 1) return request;
  request.location = (int)numbers[0];
  if (read >= 2) request.viewType = (int)numbers[1];
  if (read >= 3) request.viewState = (int)numbers[2];
  if (read != 1) {
    // A view or a state is followed by nothing: what follows is no form the console knows.
    while (*rest && iswspace(*rest)) ++rest;
    request.understood = *rest == 0;
    return request;
  }
  LPCWSTR text = line.GetText();
  int length = line.GetLength();
  SharedString lastCandidate;
  for (int i = 0; i < length - 2; ++i) {
    if (text[i] != u' ') continue;
    lastCandidate.Set(text + i + 1);
    SharedString found = FindSkinFile(lastCandidate.GetText());
    if (!found.IsEmpty()) {
      request.skin = found;
      return request;
    }
  }
  request.skin = lastCandidate;
  return request;
}

bool TellIfConsoleRequestRefused(const CConsoleRequest& request, LPCWSTR commandLine) {
  SharedString text;
  if (!request.understood) {
    LogMessage(u"Skyloom - ERROR - nothing to do for \"%s\"", commandLine);
    text.Format(LoadLanguageString(kTextConsoleRequestNotUnderstood, u"%s").GetText(),
                commandLine);
  } else {
    // A negative location asks for none (the home location); the list as stored now is the one
    // whose numbers the request names, and a number beyond it selects no other location.
    if (request.location < 0) return false;
    const int count = (int)ReadStoredCityCodes().size();
    if (request.location < count) return false;
    LogMessage(u"Skyloom - ERROR - no location %d in a list of %d", request.location, count);
    text.Format(LoadLanguageString(kTextNoListedLocation, u"%s %s").GetText(),
                nvtext::FromUtf8(std::to_string(request.location)).c_str(),
                nvtext::FromUtf8(std::to_string(count)).c_str());
  }
  (void)MessageBoxW(nullptr, text.GetText(), u"Nimbova", MB_OK | MB_ICONSTOP);
  return true;
}

WPARAM PackViewAndLocation(int viewType, int location) {
  return (WPARAM)((((unsigned)viewType & 0xFFFu) << 12) | ((unsigned)location & 0xFFFu));
}

void UnpackViewAndLocation(WPARAM packed, int* viewType, int* location) {
  *viewType = (int)((packed >> 12) & 0xFFF);
  *location = (int)(packed & 0xFFF);
}

bool IsAnotherInstanceAlreadyRunning(int location, int viewType, int viewState, LPCWSTR skin) {
  g_Shell.mainWindow = nullptr;
  LogMessage(u"Skyloom::IsAnotherInstanceAlreadyRunning looking for existing instance");
  HWND running = FindWindowW(NV_CONSOLE_CLASS, NV_CONSOLE_TITLE);
  if (!running) return false;
  LogMessage(u"Skyloom::IsAnotherInstanceAlreadyRunning looking for existing instance - found one");
  SetForegroundWindow((HWND)((uintptr_t)running | 1));
  WPARAM packed = PackViewAndLocation(viewType, location);
  if (!skin || !*skin) {
    if (m_NV_Msg_LocationAndSelectedTabChanged == 0) RegisterWindowMessages();
    PostMessageW(running, m_NV_Msg_LocationAndSelectedTabChanged, packed, (LPARAM)viewState);
  } else {
    if (m_NV_Msg_LocationAndSkinChanged == 0) RegisterWindowMessages();
    if (m_NV_Msg_LocationAndSkinChanged != 0) {
      std::u16string copy(skin);
      COPYDATASTRUCT data{};
      data.dwData = m_NV_Msg_LocationAndSkinChanged;
      data.cbData = (DWORD)((copy.size() + 1) * sizeof(WCHAR));
      data.lpData = copy.data();
      SendMessageW(running, WM_COPYDATA, packed, (LPARAM)&data);
    }
  }
  LogMessage(
      u"Skyloom::IsAnotherInstanceAlreadyRunning looking for existing instance - signed found one "
      u"to come to the front");
  return true;
}

void ExitCleanUp() {
  SaveAllStates();
  ResetViewSelections();
  DeleteViews();
  g_Shell.DropTabBar();
  if (g_Shell.mainWindow) {
    KillTimer(g_Shell.mainWindow, NV_TIMER_MINUTE);
    KillTimer(g_Shell.mainWindow, NV_TIMER_BLINK);
  }
  g_Shell.blinkTimer = false;
  g_Shell.DropStatusIconCache();
}

int RunConsole(HINSTANCE instance, LPCWSTR commandLine) {
  InitProgramWideState();
  SetProgramLogFileName(u"NV_SL.txt");
  SetSignallingProgram(NVProgram_Skyloom);
  InitLocationListLock();
  DataPaths().Load();
  BaseOptions().Load(nullptr);
  LogMessage(u"Skyloom::WinMain starting");
  LogMessage(u"Skyloom::WinMain parsing command line");
  LogMessage(u"Skyloom %s", commandLine ? commandLine : u"");

  CConsoleRequest request = ParseConsoleCommandLine(commandLine);
  g_Shell.requestedLocation = request.location;
  g_Shell.requestedViewType = request.viewType;
  g_Shell.requestedViewState = request.viewState;
  g_Shell.commandLineSkin = request.skin;
  if (!request.skin.IsEmpty())
    LogMessage(u"Skyloom - started with skin %s", request.skin.GetText());
  // Told before a running console is handed the request, which would select nothing for it.
  if (TellIfConsoleRequestRefused(request, commandLine ? commandLine : u"")) {
    DebugLog().StopWriter();
    FreeProgramWideState();
    return kRequestNotDoneExitCode;
  }

  if (IsAnotherInstanceAlreadyRunning(request.location, request.viewType, request.viewState,
                                      request.skin.GetText())) {
    LogMessage(u"Skyloom::WinMain IsAnotherInstanceAlreadyRunning");
    ExitCleanUp();
    LogMessage(u"Skyloom::WinMain IsAnotherInstanceAlreadyRunning - done clearing up");
    DebugLog().StopWriter();
    FreeProgramWideState();
    return 0;
  }

  InitImagingFactory();
  RecordConsoleProcessId();
  LoadConfiguration();
  StartDataWorker();
  (void)GetStatusIconSize(false);
  g_Shell.busyState = 0;
  g_Shell.blinkTimer = false;
  GetLocalTime(&g_Shell.lastLocalTime);

  LogMessage(u"Skyloom::WinMain initializing instance");
  if (!InitInstance(instance, 1)) {
    LogMessage(u"Skyloom::WinMain InitInstance failed - exiting");
    ExitCleanUp();
    LogMessage(u"Skyloom::WinMain InitInstance failed - done clearing up");
    LeaveProgram();
    return 0;
  }
  LogMessage(u"Skyloom::WinMain now running");
  int code = RunMessageLoop();
  LeaveProgram();
  return code;
}

void EndConsoleProcess() {
  LeaveProgram();
  ExitProcess(0);
}
