// CSchedulePage: the schedule category: how often each kind of data is fetched over cellular and
// over other connections, failure wait and expiry, the kinds automatic and manual updates fetch,
// the connection and provider cellular updates may use, network-change and synchronisation
// starts, scheduled mode and the daily window. While cellular connections are treated like any
// other (set on the connection page) the cellular controls are not made at all.
//
// A stored rate or time that no list item matches is kept as it is until the user picks
// another item of that list.
#pragma once

#include <string>

#include "settings/pages/categories/CategoryPage.h"

class CSchedulePage : public CCategoryPage {
 public:
  ~CSchedulePage() override;
  int GetTabCount() override { return 5; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return 80; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The minutes an item text of a rate or expiry list stands for (60 for a text that reads as
  // none of them).
  [[nodiscard]] static int MinutesOfText(const std::u16string& text);

 private:
  [[nodiscard]] static bool HasCellularGroup();
  void CreateRatesTab(HWND host, bool cellular);
  void CreateAutomaticTab(HWND host, bool cellular);
  void CreateManualTab(HWND host);
  void CreateScheduledTab(HWND host);
  void CreateWindowTab(HWND host, bool cellular);
  void FillRateLists(bool cellular);
  void FillTimeLists(bool cellular);
  void FillConnectionList();
  void FillProviderList();
  void ReadCellularChecks();
  void ReadOtherChecks();
  // The group's boxes as stored, but its "updates disabled" switch as the page shows it.
  void ReadChecksKeepingSwitch(bool cellular);
  void UpdateEnabledStates();
  [[nodiscard]] int GetListMinutes(int list);
  [[nodiscard]] SYSTEMTIME GetListTime(int list) const;
  // The list's selection differs from the one it showed at creation.
  [[nodiscard]] bool Picked(int list) const;
  // Everything the page changed, in the change its Close stores.
  void StoreValues();
  void ApplyRates(bool cellular);
  void ApplyChecks(bool cellular);
  void ApplyWindows(bool cellular);

  // Each list's selection when the page was made.
  int m_Shown[80] = {};
};
