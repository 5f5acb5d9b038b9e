// The window's dispatcher of menu commands (see MenuCommands.h). It changes the shell state
// of the window thread only, and starts the other programs without waiting for them.
#include "console/commands/MenuCommands.h"

#include <string>

#include "core/menus/ProcessCommand.h"
#include "console/menus/ConsoleMenus.h"
#include "core/records/ConsoleSettings.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/UpdaterProtocol.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/registry.h"
#include "platform/window/msgbox.h"

namespace {

// Makes the view at this index current and starts it in state 0. The index is not checked here:
// HandleMenuCommand passes one it has compared with viewCount, or the current index, or 0. Nothing
// is drawn at once; the window is only marked for repainting.
void ShowView(HWND window, int index) {
  g_Shell.currentView = index;
  g_Shell.viewState = 0;
  SaveAllStates();
  ResetViewSelections();
  InvalidateRect(window, nullptr, FALSE);
}

void RebuildViews(HWND window) {
  // Kept before the list is built anew and put back afterwards, so the same position is current
  // again whatever the building does to it. It is a position, not a view: after a removal another
  // view may stand there.
  int current = g_Shell.currentView;
  SaveAllStates();
  ResetViewSelections();
  g_Shell.DropTabBar();
  BuildViewList(window, nullptr);
  g_Shell.currentView = current;
  InvalidateRect(window, nullptr, FALSE);
  UpdateSoftKeys();
}

void AddCustomView(HWND window) {
  if (g_Shell.viewCount >= NV_MAX_VIEWS) return;
  SharedString path;
  path.Format(u"%s\\%s\\%s\\%s.%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47002",
              u"47139", u"nvc");
  // A view the settings refuse ends the command before anything is stored or rebuilt. A failed
  // store is only logged, and the views are still rebuilt from the settings in memory.
  if (!ConsoleSettings().AddCustomView(path.GetText(), -1)) return;
  if (!ConsoleSettings().StoreCustomViews())
    LogMessage(u"HandleMenuCommand - console settings not saved");
  RebuildViews(window);
}

void RemoveCustomView(HWND window) {
  // The view at index 0 can't be removed; for the others the settings decide, and their refusal
  // leaves the views as they are.
  if (g_Shell.currentView < 1) return;
  if (!ConsoleSettings().RemoveCustomView(g_Shell.currentView)) return;
  if (!ConsoleSettings().StoreCustomViews())
    LogMessage(u"HandleMenuCommand - console settings not saved");
  RebuildViews(window);
}

// One press does one thing: it closes an alert popup, or else lets the view step to its next
// state, or else moves on to the next view. Each way out returns true, so the key never goes
// further.
bool OnNextKey(HWND window) {
  if (DismissAlertPopup(window)) return true;
  CNVConsoleView* view = CurrentView();
  int state = g_Shell.viewState;
  // The view works on a copy of the state, which reaches the shell only when the view took the
  // step.
  if (view && view->OnNext(&state)) {
    g_Shell.viewState = state;
    view->Refresh(state, window, nullptr, false);
    return true;
  }
  // The plain increase may run past the last view, so SelectUsableView has to follow it directly.
  g_Shell.currentView = g_Shell.currentView + 1;
  SelectUsableView(true, true);
  g_Shell.viewState = 0;
  InvalidateRect(window, nullptr, FALSE);
  return true;
}

void InstallIcons() {
  // From the root folder: the whole device.
  const std::u16string arguments =
      std::u16string(UpdaterSwitchWord(UpdaterSwitch::kInstallIcons)) + u" \\";
  // Started before the message box, which holds this function until the user closes it; the other
  // way round, the search would wait for that.
  StartUpdater(arguments.c_str());
  SharedString text =
      LoadLanguageString(kTextIconSearchRunning, u"Searching and installing all available icons on your device");
  MessageBoxW(g_Shell.mainWindow, text.GetText(), u"Nimbova", MB_OK);
}

void ToggleGpsFollow() {
  if (!GPSOptions().ToggleOptionBit(GPS_OPTION_AUTOMATIC_LOCATION))
    LogMessage(u"HandleMenuCommand - GPSOptions not written");
}

// The rows of the table of the console's own ids; -1 when the id is none of them, else the
// result.
int OwnCommand(HWND window, UINT id) {
  // A 1 ends HandleMenuCommand with true. A 0 marks an id that is dealt with here but still goes
  // to NotifyCommand, whose answer the caller gets; ProcessCommand and ViewCommand are skipped.
  switch (id) {
    case kTextAllLocations:
    case kTextAllLocationsItem:
      // The views behind the location views start at locationViewsEnd. With an end of 5, view 2
      // jumps to 5, while view 6 stays and only goes back to state 0.
      if (g_Shell.currentView < g_Shell.locationViewsEnd)
        g_Shell.currentView = g_Shell.locationViewsEnd;
      g_Shell.viewState = 0;
      SaveAllStates();
      ResetViewSelections();
      InvalidateRect(window, nullptr, FALSE);
      return 1;
    case kTextAboutTodayItem:
    case kTextAbout:
      LogMessage(u"ProcessCommand - About");
      LaunchProgram(u"about.exe", u"");
      return 1;
    case kTextAddLocation:
      LaunchProgram(u"Skytune.exe", u"1");
      return 0;
    case kTextAddCustomView:
      AddCustomView(window);
      return 0;
    case kTextDeleteCustomView:
      RemoveCustomView(window);
      return 0;
    case 31135:
      RebuildViews(window);
      return 0;
    case kTextNext:
      return OnNextKey(window) ? 1 : 0;
    case kTextSearchInstallIconSets:
      InstallIcons();
      return 1;
    case kTextAddLocationGpsPosition:
      StartUpdater(UpdaterSwitchWord(UpdaterSwitch::kAddLocationFromGpsPosition));
      return 0;
    case kTextFollowGpsPosition:
      ToggleGpsFollow();
      return 0;
    case kTextAddLocationNetwork:
      StartUpdater(UpdaterSwitchWord(UpdaterSwitch::kAddLocationFromIpAddress));
      return 0;
    default:
      return -1;
  }
}

bool ViewCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  CNVConsoleView* view = CurrentView();
  if (!view) return false;
  int state = g_Shell.viewState;
  // Brings the shell's full-screen flag in line with the view's after a command. The layout is
  // redone only when the flag changed; otherwise a repaint or new soft keys are enough.
  auto fullScreenCheck = [view](bool invalidateOnly, HWND w) {
    if (view->m_bFullScreen != g_Shell.fullScreen) {
      g_Shell.fullScreen = view->m_bFullScreen;
      UpdateScreenLayout();
    } else if (invalidateOnly) {
      InvalidateRect(w, nullptr, FALSE);
    } else {
      UpdateSoftKeys();
    }
  };
  if (view->OnCommand(state, window, wParam, lParam)) {
    fullScreenCheck(false, window);
    // The state is read from the shell again, not from the copy above, as the command may have
    // changed it.
    view->Refresh(g_Shell.viewState, window, nullptr, false);
    return true;
  }
  if (view->OnOptionsCommand(state, window, wParam, lParam)) {
    fullScreenCheck(true, window);
    InvalidateRect(window, nullptr, FALSE);
    return true;
  }
  return false;
}

// The high word of a WM_COMMAND is 0 for a menu choice, so this answers false there; 1 (an
// accelerator) and 2 each have their own handler in the view.
bool NotifyCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  CNVConsoleView* view = CurrentView();
  if (!view) return false;
  if (HIWORD(wParam) == 1) return view->OnCommandNotify1(g_Shell.viewState, window, wParam, lParam);
  if (HIWORD(wParam) == 2) return view->OnCommandNotify2(g_Shell.viewState, window, wParam, lParam);
  return false;
}

}  // namespace

bool HandleMenuCommand(HWND window, WPARAM wParam, LPARAM lParam, bool stopFirst) {
  UINT id = LOWORD(wParam);
  if (id >= NV_MENU_LOCATION_FIRST && id <= NV_MENU_LOCATION_LAST) {
    {
      // The lock covers the selection only and is released before ShowView saves and resets
      // states.
      CLocationListLock lock;
      SetSelectedCity((int)id - NV_MENU_LOCATION_FIRST);
    }
    // A view at or behind locationViewsEnd gives way to view 0 when a location is chosen; a
    // location view stays. With an end of 5, view 6 becomes 0 and view 3 remains.
    int view = g_Shell.currentView >= g_Shell.locationViewsEnd ? 0 : (int)g_Shell.currentView;
    ShowView(window, view);
    return true;
  }
  // The upper end follows the number of views: with 4 views, 34163 shows index 3 and 34164 falls
  // through to the commands below.
  if (id >= NV_MENU_VIEW_FIRST && id < (UINT)(NV_MENU_VIEW_FIRST + g_Shell.viewCount)) {
    ShowView(window, (int)id - NV_MENU_VIEW_FIRST);
    return true;
  }
  int own = OwnCommand(window, id);
  if (own == 1) return true;
  if (own == -1) {
    if (ProcessCommand(id, GetSelectedCity(false), stopFirst)) {
      UpdateSoftKeys();
      return true;
    }
    if (ViewCommand(window, wParam, lParam)) return true;
  }
  return NotifyCommand(window, wParam, lParam);
}
