// CLocationsPage: the category page of the user's locations, a check-box list with one row per
// location (the check is the location's enabled flag; the home location is shown in brackets
// and stays enabled) and the buttons that add, delete, move, edit, reset, export and import a
// location and make one the home location. The list is written when the page closes.
#pragma once

#include <string>

#include "nvtexts/TextNames.h"
#include "settings/pages/OptionsPage.h"

class CWeatherForecast;
enum class WebPlaceLookup;

class CLocationsPage : public COptionsPage {
 public:
  // Control slots.
  enum {
    kNew = 0,
    kList = 1,
    kDelete = 2,
    kUp = 3,
    kDown = 4,
    kEdit = 5,
    kSetHome = 6,
    kImport = 7,
    kExport = 8,
    kReset = 9,
    kSlotCount = 10,
  };
  // Command numbers (the menu's items and the command line's posts).
  enum {
    kCommandNew = kTextNew,
    kCommandDelete = kTextDelete,
    kCommandUp = kTextUp,
    kCommandDown = kTextDown,
    kCommandEdit = kTextEdit,
    kCommandSetHome = kTextSetHome,
    kCommandImport = kTextImportButton,
    kCommandExport = kTextExportButton,
    kCommandReset = kTextReset,
  };
  // The editor's page type.
  static constexpr int kEditorPageType = 8;

  CLocationsPage();

  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return kSlotCount - 1; }
  int GetTabTitleId(int) override { return kTextTabLocations; }
  int GetControlSlotCount() override { return kSlotCount; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  void OnRefreshPage(int item) override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(HWND window, NMHDR* header) override;
  bool OnEnterKey(HWND control, LPARAM lParam) override;
  bool OnUpKey(HWND control, LPARAM lParam) override;
  bool OnDownKey(HWND control, LPARAM lParam) override;
  bool RefreshMenu() override;
  bool HasMenuBarOption() override { return true; }

  // ---- The page's operations (the tests call them as the commands do) ----
  // Drops from the view (never from the stored list) an entry the editor left unfinished, then
  // one row per location: its name, or its code when it has none.
  void RebuildList();
  // The row's check becomes the location's enabled flag (in memory; the home location stays
  // checked and enabled).
  void SyncRowEnabled(int row);
  void UpdateButtons();
  // A tap at the list's client point: the row's check turns over only when the tap is on its
  // check box.
  void OnListTap(int row, POINT at);
  // New on a full list: the user is told the limit, and nothing is added.
  void TellListFull();
  void DeleteLocation();
  void MoveLocation(bool up);
  void EditLocation(int index);
  // A location another program named (the command line "1 N" handed over, the updater after it
  // added the location): the list is read again when another program changed it, then the
  // editor opens on location N (an index the list does not hold edits the selected row).
  void EditHandedOver(int index);
  void SetHome();
  void ResetLocation();
  // The location files of the selected location (export) or a new one (import); the messages
  // the user sees. False when nothing was written or taken over.
  bool ExportLocationTo(LPCWSTR path);
  bool ImportLocationFrom(LPCWSTR path);

 private:
  void LayOutControls(HWND host);
  // Reads the stored list again and shows it, the location of the code selected (else the row
  // at the index, kept within the list); its row.
  int ShowStoredList(const std::u16string& code, int row = 0);
  // The selected row's location: its code and name (empty without one).
  [[nodiscard]] std::u16string ChosenCode() const;
  [[nodiscard]] std::u16string ChosenName() const;
  // A command found the chosen location gone (another program removed it): the person is told,
  // and the list shows what is stored. True then.
  bool TellIfRemoved(bool removed, const std::u16string& name);
  [[nodiscard]] bool IsLocationRow(int row) const;
  // The command's number: the control that sent it, else the word's own number.
  [[nodiscard]] int CommandOf(WPARAM wParam, LPARAM lParam) const;
  void PickExportFile();
  void PickImportFile();
  // A reset location gets back its position and time zone, and the templates that give weather;
  // anything but kFound leaves it without them.
  static WebPlaceLookup GiveBackPlace(CWeatherForecast* location);
};

// The shell's hand-over of a location index to the locations page (the current page, open),
// CLocationsPage::EditHandedOver; nothing when the page is another.
void EditHandedOverLocation(COptionsPage* page, int index);
