#include "settings/shell/SettingsShell.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/MessageLoop.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/records/ConsoleSettings.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/listview.h"
#include "platform/draw/gdi.h"
#include "platform/menu/menu.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "settings/globals/DialogClass.h"
#include "settings/globals/HandlerScope.h"
#include "settings/globals/ShutdownBroadcast.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/records/AllOptions.h"
#include "settings/records/LanguageIdRecord.h"
#include "settings/shell/PageStack.h"
#include "settings/shell/SettingsShellState.h"
#include "settings/shell/SettingsTransfer.h"
#include "settings/records/TodayScreenOptions.h"
#include "core/records/DownloadOptions.h"

SettingsShellState g_SettingsShell;

namespace {

constexpr int kExitCommand = 1;
constexpr int kExportCommand = kTextExportSettingsItem;
constexpr int kImportCommand = kTextImportSettingsItem;
constexpr int kAboutCommand = kTextAbout;
constexpr int kAskExitCommand = 0x8006;  // a question before the program ends
constexpr int kMenuBarId = 34150;
constexpr int kMenuBarFirstButton = kTextNext;
constexpr int kExitTextId = kTextExit;
constexpr int kCategoryBitmap = 400;
// A second start whose command line the running program did not take.
constexpr int kNotHandedOverExitCode = 1;

void LoadStartupOptions() {
  CNamedEventMarker marker(NV_UPDATER_DOWNLOAD_MARKER, true);
  InitImagingFactory();
  DetectScreenDpi();
  (void)g_LanguageIdRecord.Load();
  DataPaths().Load();
  BaseOptions().Load(nullptr);
  NimbovaOptionsIcons().m_StoreFallbackChoices = true;
  NimbovaOptionsIcons().Load(nullptr);
  NVUpdateOptions().Load(nullptr);
  GPSOptions().Load(nullptr);
  DownloadOptions().LoadDownloadOptions();
  UnitSettings().Load(nullptr);
  (void)ConsoleSettings().Load(nullptr);
  (void)g_TodayScreenOptions.Load(static_cast<CSettingsFile*>(nullptr));
  g_NotificationOptions = LoadNotificationOptions(nullptr);
  ClampOptionsToPageRanges();
  // The version text costs the first date and time formatting of the run; without a log it
  // would only delay the first screen.
  if (DebugLog().IsOn()) {
    WCHAR version[1024] = {};
    FormatVersionText(nullptr, version, 1024);
    LogMessage(u"%s", version);
    LogMemoryStatus(nullptr);
  }
  BroadcastAbortDownload();
}

// The running program's main window, whatever title its pages gave it.
HWND RunningMainWindow() { return FindWindowW(NV_OPTIONS_CLASS, nullptr); }

// A recorded settings program without a main window is starting or ending: it is given the
// time to show its window or to end before it counts as stuck and is ended. A program of
// another name that has the recorded id by now is never touched.
HWND WaitForRecordedInstance() {
  constexpr DWORD kSliceMs = 50;
  constexpr int kSlices = 60;
  DWORD recorded = 0;
  if (!RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, &recorded) ||
      recorded == GetCurrentProcessId() ||
      !IsRunningProgram(recorded, ProgramOfProcessValue(NV_PROCID_SKYTUNE)))
    return nullptr;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, recorded);
  if (!process) return nullptr;
  HWND running = nullptr;
  for (int i = 0; i < kSlices && !running; ++i) {
    if (WaitForSingleObject(process, kSliceMs) != WAIT_TIMEOUT) break;
    running = RunningMainWindow();
  }
  CloseHandle(process);
  return running;
}

// A request the running program did not take is never dropped without a word.
void TellNotHandedOver(LPCWSTR commandLine) {
  LogMessage(u"Skytune - ERROR - the running program did not take \"%s\"", commandLine);
  SharedString text;
  text.Format(u"The settings program is open but did not take \"%s\". Try again once it answers.",
              commandLine);
  (void)MessageBoxW(nullptr, text.GetText(), u"Nimbova", MB_OK | MB_ICONSTOP);
}

// Gives the command line to the running program, which acts on it as if it had been started
// with it and comes forward when it does (a box it shows meanwhile keeps the keys); without a
// command line it is brought forward now. The running program and its unsaved edits stay. False
// when it did not take the line (too long to carry, the program not answering or ending) or the
// line asks for nothing the program can do (said so here).
bool HandOverToRunningInstance(HWND running, LPCWSTR commandLine) {
  LogMessage(u"Skytune - already running - handing over \"%s\"", commandLine ? commandLine : u"");
  if (!IsCommandLineAsking(commandLine)) {
    SetForegroundWindow(running);
    return true;
  }
  // A request that cannot be done is said so here, where the one who asked waits for the
  // answer; the running program is left as it is.
  if (KindOfCommandLine(commandLine) == CommandLineKind::kNothing) {
    TellCommandLineNotDone(nullptr, commandLine);
    return false;
  }
  if (TellIfLocationNotListed(nullptr, commandLine)) return false;
  COPYDATASTRUCT data{};
  data.dwData = NV_COPYDATA_COMMAND_LINE;
  data.cbData = (DWORD)((wcslen(commandLine) + 1) * sizeof(WCHAR));
  data.lpData = const_cast<LPWSTR>(commandLine);
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(running, WM_COPYDATA, 0, (LPARAM)&data, SMTO_ABORTIFHUNG, 5000, &result) &&
      result == TRUE)
    return true;
  TellNotHandedOver(commandLine);
  return false;
}

void TakeOverProcessRecord() {
  // Only a previous settings program that never showed its window again is ended here.
  (void)TerminateRecordedProcess(NV_PROCID_SKYTUNE);
  (void)RecordProcessId(NV_PROCID_SKYTUNE);
}

// A command line a later start handed over, kept until the program's own queue reaches it. A
// program that is ending takes none (the later start says so).
bool TakeHandedOverCommandLine(const COPYDATASTRUCT* data) {
  if (!data || data->dwData != NV_COPYDATA_COMMAND_LINE || !data->lpData) return false;
  if (g_SettingsShell.ending) return false;
  const size_t length = data->cbData / sizeof(WCHAR);
  const WCHAR* text = static_cast<const WCHAR*>(data->lpData);
  std::u16string line(text, length);
  line.resize(wcsnlen(line.c_str(), length));
  g_SettingsShell.handedOver.push_back(std::move(line));
  PostMessageW(g_SettingsShell.mainWindow, NV_MSG_RUN_HANDED_OVER, 0, 0);
  return true;
}

// Closes every open page as its Close does (its edits stored); false when one refuses.
bool CloseAllPages(HWND mainWindow) {
  while (g_SettingsShell.currentPage)
    if (!PopPage(mainWindow)) return false;
  return true;
}

// The requests in their order, each run to its end before the next, only at the top of the
// window thread: a request that came while a handler waits (a box, a picker, an import of its
// own) runs once that handler is done. An import or the locations page first closes the open
// pages, so that no page is left holding records that are read again.
void RunHandedOverCommandLines() {
  SettingsShellState& shell = g_SettingsShell;
  if (CHandlerScope::Depth() > 1) return;
  while (!shell.handedOver.empty() && !shell.ending) {
    const std::u16string line = shell.handedOver.front();
    if (KindOfCommandLine(line.c_str()) != CommandLineKind::kNothing && !CloseAllPages(shell.mainWindow)) {
      LogMessage(u"Skytune - handed over \"%s\" waits for the open page", line.c_str());
      shell.waitingForPages = true;
      return;
    }
    shell.waitingForPages = false;
    shell.handedOver.erase(shell.handedOver.begin());
    LogMessage(u"Skytune - handed over: %s", line.c_str());
    SetForegroundWindow(shell.mainWindow);
    ProcessCommandLine(line.c_str(), CommandLineOrigin::kHandedOver);
  }
}

// The window thread is back at its top: requests that waited for a handler run now.
void ResumeHandedOverCommandLines() {
  const SettingsShellState& shell = g_SettingsShell;
  if (shell.handedOver.empty() || shell.waitingForPages || shell.ending || !shell.mainWindow) return;
  PostMessageW(shell.mainWindow, NV_MSG_RUN_HANDED_OVER, 0, 0);
}


HMENU GetMenuBarMenu(HWND bar) {
  return bar ? (HMENU)SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 0) : nullptr;
}

void AddMainMenuItem(HMENU menu, UINT command, UINT textId, LPCWSTR fallback) {
  const SharedString text = LoadLanguageString(textId, fallback);
  AppendMenuW(menu, MF_STRING, command, text.GetText());
}

void FillMainMenu(HMENU menu) {
  if (!menu) return;
  while (DeleteMenu(menu, 0, MF_BYPOSITION)) {
  }
  AddMainMenuItem(menu, kExportCommand, kExportCommand, u"Export Settings ...");
  AddMainMenuItem(menu, kImportCommand, kImportCommand, u"Import Settings ...");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AddMainMenuItem(menu, kAboutCommand, kAboutCommand, u"About");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AddMainMenuItem(menu, kExitCommand, kExitTextId, u"Exit");
}

void CreateMainMenuBar(HWND window) {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = window;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = kMenuBarId;
  info.hInstRes = (HINSTANCE)GetLanguageDll();
  if (!SHCreateMenuBar(&info)) return;
  g_SettingsShell.menuBar = info.hwndMB;
  const SharedString text = LoadLanguageString(kExitTextId, u"Exit");
  TBBUTTONINFOW button{};
  button.cbSize = sizeof button;
  button.dwMask = TBIF_TEXT | TBIF_COMMAND;
  button.idCommand = kExitCommand;
  button.pszText = const_cast<LPWSTR>(text.GetText());
  SendMessageW(info.hwndMB, TB_SETBUTTONINFOW, kMenuBarFirstButton, (LPARAM)&button);
  FillMainMenu(GetMenuBarMenu(info.hwndMB));
}

void CreateCategoryList(HWND window) {
  SettingsShellState& shell = g_SettingsShell;
  RECT client;
  GetClientRect(window, &client);
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", 0x5001C004, 0, 0, client.right, client.bottom,
                              window, nullptr, shell.instance, nullptr);
  if (!list) return;
  shell.categoryList = list;
  SendMessageW(list, WM_SETFONT, (WPARAM)shell.boldFont, 0);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0x10000040);
  SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(ScaleX(73), ScaleY(60)));
  const int size = ScreenDpi().highRes ? 64 : 32;
  shell.categoryImages = ImageList_LoadImageW((HINSTANCE)GetGraphicsResourceDll(),
                                              MAKEINTRESOURCEW(kCategoryBitmap), size, 0,
                                              RGB(0, 255, 0), IMAGE_BITMAP, 0);
  if (shell.categoryImages) SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)shell.categoryImages);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = client.right;
  column.pszText = const_cast<LPWSTR>(u"List Column");
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, (LPARAM)&column);
  for (int i = 0; i < kCategoryCount; ++i) {
    const SharedString text = CategoryText(i);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = i;
    item.iImage = i;
    item.pszText = const_cast<LPWSTR>(text.GetText() ? text.GetText() : u"");
    SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
  }
  SetFocus(list);
}

void OnMainCreate(HWND window) {
  SettingsShellState& shell = g_SettingsShell;
  shell.currentPage.reset();
  shell.depth = 0;
  shell.menuBar = nullptr;
  shell.activation = SHACTIVATEINFO{};
  shell.activation.cbSize = 12;
  DetectScreenDpi();
  shell.mainWindow = window;
  CreateMainMenuBar(window);
  shell.normalFont = MakeProgramFont(0);
  shell.boldFont = MakeProgramFont(700);
  CreateCategoryList(window);
}

void ResizeCategoryList() {
  SettingsShellState& shell = g_SettingsShell;
  if (!shell.categoryList) return;
  RECT client;
  GetClientRect(shell.mainWindow, &client);
  MoveWindow(shell.categoryList, 0, 0, client.right, client.bottom, TRUE);
  SendMessageW(shell.categoryList, LVM_ARRANGE, 0, 0);
}

// The number keys and their letters on a device keyboard choose the categories.
int CategoryOfKey(WORD key) {
  static const char kKeys[][2] = {{'1', 'W'}, {'2', 'E'}, {'3', 'R'}, {'4', 'S'}, {'5', 'D'},
                                  {'6', 'F'}, {'7', 'Z'}, {'8', 'X'}, {'9', 'C'}};
  const WCHAR upper = (key >= u'a' && key <= u'z') ? (WCHAR)(key - 32) : (WCHAR)key;
  for (int i = 0; i < 9; ++i)
    if (upper == (WCHAR)kKeys[i][0] || upper == (WCHAR)kKeys[i][1]) return i;
  return -1;
}

void OnCategoryNotify(HWND window, const NMHDR* header) {
  SettingsShellState& shell = g_SettingsShell;
  if (!header || header->hwndFrom != shell.categoryList) return;
  if (header->code == LVN_ITEMACTIVATE) {
    const NMITEMACTIVATE* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
    OpenCategory(window, activate->iItem);
  } else if (header->code == LVN_KEYDOWN) {
    const NMLVKEYDOWN* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
    const int position = CategoryOfKey(key->wVKey);
    if (position >= 0 && position < (int)SendMessageW(shell.categoryList, LVM_GETITEMCOUNT, 0, 0))
      OpenCategory(window, position);
  }
}

// The category list with its pictures, the fonts and the menu bar: released when the main window
// goes (with its steps in the log), and at the program's end when the window stays (the program
// ended by "Nimbova Shutdown Now" or after an import), so that none of them outlives the run.
void ReleaseShellWindows(bool logSteps) {
  SettingsShellState& shell = g_SettingsShell;
  auto step = [logSteps](LPCWSTR text) {
    if (logSteps) LogMessage(u"%s", text);
  };
  step(u"DoDestroy...DestroyWindow...");
  if (shell.categoryList) DestroyWindow(shell.categoryList);
  shell.categoryList = nullptr;
  step(u"DoDestroy...ImageList_Destroy...");
  if (shell.categoryImages) ImageList_Destroy(shell.categoryImages);
  shell.categoryImages = nullptr;
  step(u"DoDestroy...DELETE_OBJECT...");
  if (shell.normalFont) DeleteObject(shell.normalFont);
  if (shell.boldFont) DeleteObject(shell.boldFont);
  shell.normalFont = shell.boldFont = nullptr;
  step(u"DoDestroy...CommandBar_Destroy...");
  if (shell.menuBar) DestroyWindow(shell.menuBar);
  shell.menuBar = nullptr;
}

void DoDestroy() {
  LogMessage(u"DoDestroy...NVSettingsShutdown...");
  NVSettingsShutdown();
  DestroyAllPages();
  ReleaseShellWindows(true);
  LogMessage(u"DoDestroy...about to quit...");
  EndSettingsProgram();
}

}  // namespace

void EndSettingsProgram(int exitCode) {
  g_SettingsShell.ending = true;
  PostQuitMessage(exitCode);
}

void EndProgramAfterImport(int exitCode) {
  // Requests handed over while the import ran are the person's too: they run, and the program
  // stays for them.
  if (g_SettingsShell.handedOver.empty()) EndSettingsProgram(exitCode);
  else LogMessage(u"Skytune - import done - staying for %d handed-over requests", (int)g_SettingsShell.handedOver.size());
}

void NVSettingsShutdown() {
  LogMessage(u"NVSettingsShutdown...");
  // Nothing is stored here: each page stored what the person changed when it closed (and told
  // every program then); a record written here would put a stale copy over what other programs
  // stored meanwhile.
  LogMessage(u"NVSettingsShutdown...done");
}

bool InitInstance(HINSTANCE instance, int show, LPCWSTR commandLine) {
  SettingsShellState& shell = g_SettingsShell;
  LoadStartupOptions();
  shell.instance = instance;
  shell.categoryList = nullptr;
  shell.mainWindow = nullptr;
  HWND running = RunningMainWindow();
  if (!running) running = WaitForRecordedInstance();
  if (running) {
    shell.handOverFailed = !HandOverToRunningInstance(running, commandLine);
    return false;
  }
  TakeOverProcessRecord();
  (void)RegisterDialogClass(instance, MainWndProc, nullptr, NV_OPTIONS_CLASS, 0);
  HWND window = CreateWindowExW(0x80000000, NV_OPTIONS_CLASS, NV_OPTIONS_TITLE, 0x14000800,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return false;
  // The window fills what the menu bar leaves of the screen.
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    MoveWindow(window, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
  ShowWindow(window, show);
  UpdateWindow(window);
  return true;
}

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const CHandlerScope scope;
  SettingsShellState& shell = g_SettingsShell;
  if (m_NV_Msg_ShutdownNow.Is(message)) {
    // The program's own broadcast (an import tells the others to quit) does not end it.
    if (!TakeOwnShutdownBroadcast()) EndSettingsProgram();
    return 0;
  }
  if (m_NV_Msg_OptionsChanged.Is(message)) {
    // Another program's change (or a page's own, once it closed): the pages show it.
    FollowStoredOptions(window);
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      OnMainCreate(window);
      return 0;
    case WM_DESTROY:
      DoDestroy();
      return 0;
    case WM_MOVE:
      ResizeCategoryList();
      ResizePages();
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        DestroyWindow(window);
        return 0;
      }
      ResizeCategoryList();
      ResizePages();
      return 0;
    case WM_ACTIVATE:
      SHHandleWMActivate(window, wParam, lParam, &shell.activation, 0);
      break;
    case WM_SETTINGCHANGE:
      SHHandleWMSettingChange(window, wParam, lParam, &shell.activation);
      break;
    case WM_NOTIFY:
      OnCategoryNotify(window, reinterpret_cast<const NMHDR*>(lParam));
      break;
    case WM_KEYDOWN:
      if ((wParam == VK_UP || wParam == VK_DOWN) && shell.currentPage && shell.currentPage->GetWindow())
        return SendMessageW(shell.currentPage->GetWindow(), message, wParam, lParam);
      break;
    case WM_CHAR:
      if (wParam >= u'1' && wParam <= u'8') {
        const int position = (int)wParam - u'1';
        if (shell.categoryList && position < (int)SendMessageW(shell.categoryList, LVM_GETITEMCOUNT, 0, 0))
          OpenCategory(window, position);
      } else if (wParam == VK_TAB && shell.currentPage && shell.currentPage->GetWindow()) {
        return SendMessageW(shell.currentPage->GetWindow(), message, wParam, lParam);
      }
      break;
    case WM_COMMAND:
      if (ProcessCommand(window, message, wParam, lParam)) return 0;
      break;
    case NV_MSG_POP_PAGE:
      (void)PopPage(window);
      return 0;
    case WM_COPYDATA:
      return TakeHandedOverCommandLine(reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE;
    case NV_MSG_RUN_HANDED_OVER:
      RunHandedOverCommandLines();
      return 0;
    case NV_MSG_PUSH_PAGE:
      return reinterpret_cast<LRESULT>(
          PushPage(window, LOWORD(lParam), HIWORD(lParam), (int)wParam));
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool ProcessCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SettingsShellState& shell = g_SettingsShell;
  const int command = LOWORD(wParam);
  switch (command) {
    case kExitCommand:
      if (shell.currentPage) (void)PopPage(window);
      else DestroyWindow(window);
      return true;
    case kExportCommand:
      ExportSettings(window);
      return true;
    case kImportCommand:
      ImportSettings(window);
      return true;
    case kAboutCommand: {
      LogMessage(u"ProcessCommand - About");
      SharedString path;
      path.Format(u"%s\\%s", DataPaths().m_InstallPath.GetText(), u"about.exe");
      (void)LaunchApplication(path.GetText(), u"", true);
      return true;
    }
    case kAskExitCommand:
      if (MessageBoxW(window, u"", u"", MB_YESNO) == IDYES) {
        DestroyWindow(window);
        return true;
      }
      break;
    default:
      break;
  }
  if (!shell.currentPage) return false;
  return shell.currentPage->OnCommand(window, message, wParam, lParam);
}

int RunSettingsProgram(HINSTANCE instance, LPCWSTR commandLine) {
  InitProgramWideState();
  SetProgramLogFileName(u"NV_setup.txt");
  SetSignallingProgram(NVProgram_Skytune);
  InitLocationListLock();
  InitSettingsLocationList();
  RegisterWindowMessages();
  LogMessage(u"Skytune::%s", commandLine ? commandLine : u"");
  if (!InitInstance(instance, SW_SHOW, commandLine)) {
    ForgetProcessId(NV_PROCID_SKYTUNE);
    ReleaseImagingFactory();
    DebugLog().StopWriter();
    FreeProgramWideState();
    return g_SettingsShell.handOverFailed ? kNotHandedOverExitCode : 0;
  }
  int code = 0;
  {
    // No automatic update starts while the options are being edited.
    CNamedEventMarker marker(NV_UPDATER_DOWNLOAD_MARKER, true);
    StopAllHelperProcesses(0);
    // The locations page and the editor work on the list itself (the defaults when it is empty).
    LoadCityIDs(nullptr, false);
    CHandlerScope::SetOnTopAgain(ResumeHandedOverCommandLines);
    {
      // Requests handed over while the start's own command line runs (its boxes) wait for it.
      const CHandlerScope scope;
      ProcessCommandLine(commandLine);
    }
    code = RunMessageLoop();
    CHandlerScope::SetOnTopAgain(nullptr);
    DestroyAllPages();
    ReleaseShellWindows(false);
    ClearLocationData();
    ReleaseImagingFactory();
  }
  ForgetProcessId(NV_PROCID_SKYTUNE);
  DebugLog().StopWriter();
  FreeProgramWideState();
  return code;
}

HFONT MakeProgramFont(int weight) {
  LOGFONTW font{};
  font.lfHeight = ScaleX(12);
  font.lfWeight = weight;
  font.lfCharSet = 1;
  wcscpy(font.lfFaceName, u"Tahoma");
  return CreateFontIndirectW(&font);
}
