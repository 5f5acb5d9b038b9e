#include "settings/shell/PageStack.h"

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/listview.h"
#include "settings/pages/OptionsPage.h"
#include "settings/records/AllOptions.h"
#include "settings/shell/PageFactory.h"
#include "settings/shell/SettingsShellState.h"

namespace {

const UINT kCategoryTextIds[] = {kTextCategoryGeneral, kTextCategoryLocations, kTextCategoryToday, kTextCategoryUnits, kTextCategoryImages, kTextCategoryIcons, kTextCategorySchedule, kTextCategoryConnection};

constexpr int kLastPageType = 13;
// The category of the locations page: its list follows the list's own notice.
constexpr int kLocationsCategory = 1;
constexpr int kTitleWhenNoPage = kTextSettings;

void SetMainTitle(HWND mainWindow, UINT textId) {
  const SharedString text = LoadLanguageString(textId, u"");
  SetWindowTextW(mainWindow, text.GetText() ? text.GetText() : u"");
}

RECT CategoryListRect() {
  RECT r{};
  if (g_SettingsShell.categoryList) GetWindowRect(g_SettingsShell.categoryList, &r);
  return r;
}

void BringPageForward(COptionsPage* page, bool focus, HWND control = nullptr) {
  HWND window = page ? page->GetWindow() : nullptr;
  if (!window) return;
  ShowWindow(window, SW_SHOW);
  BringWindowToTop(window);
  if (!focus) return;
  // The control that had the focus takes it again (with its mark), so that Enter and Space act
  // on it at once; the page window itself takes no keys for its controls, so a control that
  // can no longer take it (gone, or disabled meanwhile) hands it to the page's first one.
  if (control && IsWindow(control) && IsChild(window, control) && IsWindowEnabled(control))
    SetFocus(control);
  if (!IsChild(window, GetFocus())) page->MoveFocus(nullptr, true);
  if (!IsChild(window, GetFocus())) SetFocus(window);
}

// The control of the page that has the focus now, else the one that had it last: a page that
// disabled itself before opening the sub-page (the locations page's Edit) lost the focus then.
HWND FocusedControlOf(const COptionsPage* page) {
  HWND window = page ? page->GetWindow() : nullptr;
  HWND focus = GetFocus();
  if (window && focus && IsChild(window, focus)) return focus;
  return page ? page->GetLastFocusedControl() : nullptr;
}

}  // namespace

SharedString CategoryText(int position) {
  if (position < 0 || position >= kCategoryCount) return SharedString();
  return LoadLanguageString(kCategoryTextIds[position], u"");
}

std::unique_ptr<COptionsPage> CreateOptionsPage(HWND mainWindow, int pageType) {
  if (pageType < 0 || pageType > kLastPageType) return nullptr;
  SharedString title;
  if (pageType < kCategoryCount) {
    title = CategoryText(pageType);
  } else if (g_SettingsShell.depth > 0) {
    title = LoadLanguageString((UINT)g_SettingsShell.stack[g_SettingsShell.depth - 1].title, u"");
  }
  std::unique_ptr<COptionsPage> page = MakeOptionsPage(pageType);
  if (!page) return nullptr;
  page->m_ParentPage = GetParentPage();
  const RECT r = CategoryListRect();
  // The title names the page's window class: a page without a text still gets a class of its own.
  SharedString className = title;
  if (className.IsEmpty()) className.Format(u"NVOptionsPage%d", pageType);
  if (!page->Create(mainWindow, className.GetText(), g_SettingsShell.instance,
                    g_SettingsShell.normalFont, g_SettingsShell.boldFont, r.left, r.top,
                    r.right - r.left, r.bottom - r.top))
    return nullptr;
  return page;
}

COptionsPage* PushPage(HWND mainWindow, int parentTitle, int title, int pageType) {
  SettingsShellState& shell = g_SettingsShell;
  if (shell.depth >= NV_MAX_PAGE_DEPTH) return nullptr;
  PageStackEntry& entry = shell.stack[shell.depth];
  entry.parentTitle = parentTitle;
  entry.title = title;
  SetMainTitle(mainWindow, (UINT)title);
  entry.previousFocus = FocusedControlOf(shell.currentPage.get());
  entry.previous = std::move(shell.currentPage);
  ++shell.depth;
  std::unique_ptr<COptionsPage> page = CreateOptionsPage(mainWindow, pageType);
  if (!page) {
    --shell.depth;
    shell.currentPage = std::move(entry.previous);
    SetMainTitle(mainWindow, (UINT)parentTitle);
    return nullptr;
  }
  if (entry.previous && entry.previous->GetWindow()) ShowWindow(entry.previous->GetWindow(), SW_HIDE);
  shell.currentPage = std::move(page);
  SHDoneButton(mainWindow, SHDB_SHOW);
  BringPageForward(shell.currentPage.get(), false);
  return shell.currentPage.get();
}

bool PopPage(HWND mainWindow) {
  SettingsShellState& shell = g_SettingsShell;
  if (!shell.currentPage || !shell.currentPage->Apply()) return false;
  (void)shell.currentPage->ShowInputPanel(false);
  shell.currentPage.reset();
  // A handed-over request that waited for the pages tries again once this handler is done.
  shell.waitingForPages = false;
  if (shell.depth > 0) {
    --shell.depth;
    PageStackEntry& entry = shell.stack[shell.depth];
    shell.currentPage = std::move(entry.previous);
    SetMainTitle(mainWindow, (UINT)entry.parentTitle);
    if (shell.currentPage) {
      (void)shell.currentPage->RefreshMenu();
      BringPageForward(shell.currentPage.get(), true, entry.previousFocus);
    }
    return true;
  }
  shell.category = -1;
  SetMainTitle(mainWindow, kTitleWhenNoPage);
  BringWindowToTop(mainWindow);
  if (shell.categoryList) SetFocus(shell.categoryList);
  return true;
}

COptionsPage* GetParentPage() {
  const SettingsShellState& shell = g_SettingsShell;
  if (shell.depth < 1 || shell.depth > NV_MAX_PAGE_DEPTH) return nullptr;
  return shell.stack[shell.depth - 1].previous.get();
}

void OpenCategory(HWND mainWindow, int position) {
  SettingsShellState& shell = g_SettingsShell;
  if (position < 0 || position >= kCategoryCount) return;
  // Every page of the stack closes first, so that none is left behind the new one.
  while (shell.currentPage) {
    if (!PopPage(mainWindow)) return;
  }
  LogMessage(u"OpenCategory %d", position);
  SetMainTitle(mainWindow, kCategoryTextIds[position]);
  // A page shows what is stored when it opens, whatever other programs stored since the start.
  if (position != kLocationsCategory) ReloadStoredOptions();
  shell.currentPage = CreateOptionsPage(mainWindow, position);
  if (!shell.currentPage) return;
  shell.category = position;
  SHDoneButton(mainWindow, SHDB_SHOW);
  BringPageForward(shell.currentPage.get(), false);
}

bool ActivateCategory(int position) {
  SettingsShellState& shell = g_SettingsShell;
  if (!shell.mainWindow || !shell.categoryList) return false;
  OpenCategory(shell.mainWindow, position);
  return shell.currentPage != nullptr;
}

void PostCommandToPage(int command, LPARAM lParam) {
  COptionsPage* page = g_SettingsShell.currentPage.get();
  if (page && page->GetWindow()) PostMessageW(page->GetWindow(), WM_COMMAND, (WPARAM)command, lParam);
}

void FollowStoredOptions(HWND mainWindow) {
  SettingsShellState& shell = g_SettingsShell;
  if (!shell.currentPage) {
    ReloadStoredOptions();
    return;
  }
  if (shell.depth > 0 || shell.category < 0 || shell.category == kLocationsCategory) return;
  COptionsPage* page = shell.currentPage.get();
  // The control with the focus keeps it on the page made again (found by its slot).
  const HWND focus = FocusedControlOf(page);
  int focusSlot = -1;
  for (int slot = 0; focus && slot < page->GetControlSlotCount(); ++slot)
    if (page->GetControl(slot) == focus) focusSlot = slot;
  // As a settings file is synced: the person's changes so far go over what is stored now, then
  // the page shows what is stored. A page that keeps a refused value open stays as it is.
  if (!page->Apply()) return;
  (void)page->ShowInputPanel(false);
  shell.currentPage.reset();
  ReloadStoredOptions();
  shell.currentPage = CreateOptionsPage(mainWindow, shell.category);
  if (!shell.currentPage) {
    shell.category = -1;
    SetMainTitle(mainWindow, kTitleWhenNoPage);
    if (shell.categoryList) SetFocus(shell.categoryList);
    return;
  }
  BringPageForward(shell.currentPage.get(), true,
                   focusSlot >= 0 ? shell.currentPage->GetControl(focusSlot) : nullptr);
  LogMessage(u"FollowStoredOptions - page %d shows the stored values again", shell.category);
}

void ResizePages() {
  SettingsShellState& shell = g_SettingsShell;
  const RECT r = CategoryListRect();
  for (int i = 0; i < shell.depth; ++i)
    if (shell.stack[i].previous) shell.stack[i].previous->MoveOver(r);
  if (shell.currentPage) shell.currentPage->MoveOver(r);
}

void DestroyAllPages() {
  SettingsShellState& shell = g_SettingsShell;
  shell.currentPage.reset();
  while (shell.depth > 0) {
    --shell.depth;
    shell.stack[shell.depth].previous.reset();
  }
}
