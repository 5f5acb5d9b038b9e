// What the settings program's shell keeps for its run: its windows and fonts, the current page
// and the stack of pages beneath it. One per process, on the window thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/controls/image_list.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/window.h"
#include "settings/pages/OptionsPage.h"

#define NV_OPTIONS_CLASS u"Nimbova Options"
#define NV_OPTIONS_TITLE u"NV Options"
// A second start hands its command line to the running program in WM_COPYDATA with this mark;
// the running one acts on it from its own queue, so the second never waits for a box.
#define NV_COPYDATA_COMMAND_LINE 0x4E56434CUL
#define NV_MSG_RUN_HANDED_OVER (WM_USER + 3)
// Sub-pages reach at most this deep.
#define NV_MAX_PAGE_DEPTH 5

// One pushed sub-page: the page it covers (kept alive, hidden), the control of that page that had
// the focus, and the titles to show.
struct PageStackEntry {
  std::unique_ptr<COptionsPage> previous;
  HWND previousFocus = nullptr;
  int parentTitle = 0;
  int title = 0;
};

struct SettingsShellState {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;
  HWND categoryList = nullptr;
  HWND menuBar = nullptr;
  HIMAGELIST categoryImages = nullptr;
  HFONT normalFont = nullptr;
  HFONT boldFont = nullptr;
  SHACTIVATEINFO activation = {};
  std::unique_ptr<COptionsPage> currentPage;
  int depth = 0;
  // The category whose page is at the bottom of the stack; -1 when none is open.
  int category = -1;
  PageStackEntry stack[NV_MAX_PAGE_DEPTH];
  // The command lines handed over by later starts, in their order, not yet acted on.
  std::vector<std::u16string> handedOver;
  // A handed-over request waits for a page that refused to close; a page closing resumes it.
  bool waitingForPages = false;
  // The program has asked its loop to end: nothing more is taken over.
  bool ending = false;
  // A later start could not hand its command line over (it says so and fails).
  bool handOverFailed = false;
};

extern SettingsShellState g_SettingsShell;
