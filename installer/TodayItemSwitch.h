// Switching the suite's home-screen item off while its files are replaced or removed, and on
// again afterwards, together with the tab of the maker's other product "Galendra" that can show
// the item inside its own home-screen item.
#pragma once

#include "platform/base/types.h"

class CTodayItemSwitch {
 public:
  // How long the home screen is given to let go of the item after it was told to reload.
  explicit CTodayItemSwitch(DWORD unloadPauseMs) : m_UnloadPauseMs(unloadPauseMs) {}

  // Takes the item off the home screen (and the Galendra tab over to "switched by the
  // installer"), then waits for the home screen to unload it.
  void SwitchOff();
  // After an installation: the Galendra tab shows the item again (Enabled 1, with the item's
  // library), the home screen's own entry stays off so that the item is not shown twice.
  void SwitchOnAfterInstall();
  // After a removal the item is gone: the Galendra tab gets back the "Enabled" it had before
  // SwitchOff, and nothing else of that product is changed.
  void SwitchOnAfterRemoval();

  [[nodiscard]] bool TabHostChanged() const { return m_TabHostChanged; }

 private:
  DWORD m_UnloadPauseMs;
  bool m_TabHostChanged = false;
  DWORD m_TabHostEnabledBefore = 0;
};

// Asks the home screen to read its list of items again.
void RequestTodayReload();
