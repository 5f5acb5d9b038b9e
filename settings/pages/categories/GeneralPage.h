// CGeneralPage: the general category: the language of the programs and the clearing of stored
// weather and maps, the data and cache folders (the data archives move with the data folder),
// the notification options, the GPS receiver's port and the debug log. What the page changed is
// stored as one change when it closes (the data folder at once when its archives moved there).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/locale/locale.h"
#include "settings/pages/categories/CategoryPage.h"

class CGeneralPage : public CCategoryPage {
 public:
  ~CGeneralPage() override;
  int GetTabCount() override { return 5; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return 31; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Language {
    LCID id;
    std::u16string name;
  };

  void CreateLanguageTab(HWND host);
  void CreateFoldersTab(HWND host);
  void CreateNotificationsTab(HWND host);
  void CreateGpsTab(HWND host);
  void CreateDebugTab(HWND host);
  void FillLanguageList();
  void AddLanguageLibrary(LPCWSTR path);
  void ApplyLanguage();
  void BrowseDataFolder();
  void MoveDataArchives();
  void BrowseCacheFolder();
  void AskClearWeather();
  void AskClearMaps();
  void FillGpsPortList();
  void ApplyGpsPort();
  void ApplyNotificationOptions();
  void UpdateDebugControls();
  void BrowseDebugFolder();
  void StoreChoices();
  void StoreValues();

  std::vector<Language> m_Languages;
  int m_SelectedLanguage = -1;
  // Where the data archives lie now (the data folder when the page was made, or the last one
  // they were moved to).
  std::u16string m_DataFolderAtStart;
  std::u16string m_DebugFolder;
  bool m_DebugAtStart = false;
  // The notification switches and scope as shown at creation.
  bool m_NotificationChecks[5] = {};
  int m_AlertScope = 0;
  // Folders picked and not yet stored.
  std::optional<std::u16string> m_PickedDataFolder;
  std::optional<std::u16string> m_PickedCacheFolder;
  // The GPS switches and port as last stored.
  DWORD m_GpsOptionsAtStart = 0;
  std::u16string m_GpsPortAtStart;
};
