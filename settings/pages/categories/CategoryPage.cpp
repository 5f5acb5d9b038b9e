/*
 * Gives the category pages their common helpers, which lean on each other: Ask, PickFolder and the
 * pages take their words from Text, and both StartUpdater forms end in the one that builds the
 * program's path. StoreAsOneChange wraps a page's own store function between opening and
 * committing a registry change. StoreFolder works without a page and updates the paths in memory
 * before it stores them.
 */
#include "settings/pages/categories/CategoryPage.h"

#include <algorithm>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/OptionsPatch.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/registry/change_group.h"
#include "platform/window/msgbox.h"
#include "settings/pages/FilePicker.h"

namespace {
// The picker's menu bar (its Select and Cancel soft keys).
constexpr int kPickerMenuBar = 30152;
}  // namespace

int CCategoryPage::SlotOfCommand(LPARAM lParam) {
  // Without the null test, a command that carries no control window could match a slot whose
  // control does not exist.
  const HWND control = reinterpret_cast<HWND>(lParam);
  if (!control) return -1;
  for (int slot = 0; slot < GetControlSlotCount(); ++slot)
    if (GetControl(slot) == control) return slot;
  return -1;
}

std::u16string CCategoryPage::Text(int id, LPCWSTR fallback) {
  const SharedString text = LoadLanguageString((UINT)id, fallback);
  return text.GetText() ? text.GetText() : u"";
}

int CCategoryPage::Ask(int questionId, LPCWSTR fallback, int captionId, UINT buttons) {
  const std::u16string caption = captionId ? Text(captionId) : std::u16string(u"Nimbova");
  return MessageBoxW(GetWindow(), Text(questionId, fallback).c_str(), caption.c_str(), buttons);
}

bool CCategoryPage::BringIntoRange(int* value, int lowest, int highest) {
  // Typing 100 for a range of 1 to 8 leaves 8 and returns false; 5 stays 5 and returns true.
  const int typed = *value;
  *value = std::clamp(typed, lowest, highest);
  return *value == typed;
}

bool CCategoryPage::PickFolder(std::u16string* folder) {
  const std::u16string title = Text(kTextCacheFolder, u"Pick a Directory");
  CFilePicker picker(PICKER_SELECT_FOLDER, kPickerMenuBar, title.c_str());
  return picker.Show(GetWindow(), folder) && !folder->empty();
}

bool CCategoryPage::StartUpdater(const std::u16string& commandLine) {
  SharedString path;
  path.Format(u"%s\\%s", DataPaths().m_InstallPath.GetText(), NV_UPDATER_PROGRAM_FILE);
  return LaunchApplication(path.GetText(), commandLine.c_str(), true);
}

bool CCategoryPage::StartUpdater(UpdaterSwitch which, UpdaterArguments arguments) {
  return StartUpdater(FormatUpdaterCommandLine(which, arguments, 0));
}

void CCategoryPage::StoreFolder(bool cache, LPCWSTR folder) {
  if (!folder) return;
  // The program's own paths follow at once; the value is stored through the one store of
  // option changes, so that every program hears of it.
  if (cache)
    DataPaths().m_CachePath.Set(folder);
  else
    DataPaths().m_DataPath.Set(folder);
  COptionsPatch patch;
  patch.Text(NV_REGISTRY_KEY, cache ? u"CachePath" : u"DataPath", folder);
  (void)StoreOptionsPatch(patch);
}

bool CCategoryPage::StoreAsOneChange(const std::function<void()>& store) {
  // The change must be open before store runs and is committed only after it returns. When it
  // cannot be opened, store is not called at all, so the page's setters do not run either.
  nvreg::ChangeGroup change;
  if (!change.IsOpen()) {
    LogMessage(u"%s - ERROR - the registry cannot be changed: nothing stored", GetTitle());
    return false;
  }
  store();
  if (change.Commit() == ERROR_SUCCESS) return true;
  LogMessage(u"%s - ERROR - the page's values were not stored", GetTitle());
  return false;
}
