// CCategoryPage: what the pages of the eight option categories share beyond the page framework:
// the slot of the control a command came from, the questions they ask, the folder picker,
// starting the updater of this installation with one of its switches, and storing what the
// page changed as one change of the registry when it closes.
#pragma once

#include <functional>
#include <string>

#include "core/signalling/UpdaterProtocol.h"
#include "settings/pages/OptionsPage.h"

class CCategoryPage : public COptionsPage {
 public:
  // The language text, or the fallback when the library has none.
  [[nodiscard]] static std::u16string Text(int id, LPCWSTR fallback = u"");

 protected:
  // The slot of the control that sent a command (its window in lParam), or -1.
  [[nodiscard]] int SlotOfCommand(LPARAM lParam);
  // The message box's answer; the caption is a text number, or "Nimbova" for 0.
  int Ask(int questionId, LPCWSTR fallback, int captionId, UINT buttons);
  // Brings a typed number into its range; false when it had to (the page then tells the range).
  static bool BringIntoRange(int* value, int lowest, int highest);
  // Runs the page's stores (setters and saves) as one change of the registry: a program ended
  // meanwhile leaves the values all as they were or all as the page set them. Ticked boxes wait
  // for it too, so that nothing of a page is stored before it closes. False, logged, when the
  // change could not be made or stored (the registry then keeps the values it had).
  bool StoreAsOneChange(const std::function<void()>& store);
  // Stores the data folder (or with cache the cache folder) alone, as a page's change.
  static void StoreFolder(bool cache, LPCWSTR folder);
  // The folder picker; true with the chosen folder.
  [[nodiscard]] bool PickFolder(std::u16string* folder);
  // Starts the updater of the installation folder with the command line; a missing updater is
  // reported to the user. True when it was started.
  static bool StartUpdater(const std::u16string& commandLine);
  static bool StartUpdater(UpdaterSwitch which, UpdaterArguments arguments = UpdaterArguments::kNone);
};
