// CLocationEditPage: the sub-page that edits one location of the list, in five tabs: the place
// (its code, name and country, found in the place archive by country and place), its position
// and time zone, its weather sources, its alerts and its maps. It works on the list's own
// location object; Apply stores the location and the list and tells the locations page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/locations/LocationListEdit.h"
#include "nvtexts/TextNames.h"
#include "settings/globals/MapBeingEdited.h"
#include "settings/pages/LocationEditorLink.h"
#include "settings/pages/OptionsPage.h"

class CLocationAsOpened;
class CMapImage;
class CStoredMapsEdit;
struct CPlaceMatch;
class CWeatherForecast;

class CLocationEditPage : public COptionsPage,
                          public ILocationEditorLink,
                          public CMapBeingEditedSource {
 public:
  // Control slots.
  enum {
    kCustomCode = 0,
    kCodeLabel = 1,
    kCode = 2,
    kNameLabel = 3,
    kName = 4,
    kCountryLabel = 5,
    kCountry = 6,
    kPlaceLabel = 7,
    kPlace = 8,
    kAutomatic = 9,
    kLongitudeLabel = 10,
    kLongitude = 11,
    kLatitudeLabel = 12,
    kLatitude = 13,
    kTimeZoneLabel = 14,
    kTimeZone = 15,
    kDaylightSaving = 16,
    kElevationLabel = 17,
    kElevation = 18,
    kCurrentLabel = 19,
    kCurrentSource = 20,
    kCurrentButton = 21,
    kForecastLabel = 22,
    kForecastSource = 23,
    kForecastButton = 24,
    kHistoricalLabel = 25,
    kHistoricalSource = 26,
    kHistoricalButton = 27,
    kAlertTitle = 28,
    kAlertScopeLabel = 29,
    kAlertScope = 30,
    kAlertClass1 = 31,
    kAlertClass2 = 32,
    kAlertCopy = 33,
    kMapList = 34,
    kMapNew = 35,
    kMapDelete = 36,
    kMapEdit = 37,
    kMapUp = 38,
    kMapDown = 39,
    kMapView = 40,
    kSlotCount = 41,
  };
  // The maps tab's command numbers (its buttons and the menu's items).
  enum {
    kCommandMapNew = kTextNewMap,
    kCommandMapDelete = kTextDelete,
    kCommandMapEdit = kTextEditMap,
    kCommandMapUp = kTextUp,
    kCommandMapDown = kTextDown,
    kCommandMapView = kTextView,
    kCommandSatelliteMaps = kTextAddSatelliteMaps,
    kCommandMapExport = kTextExportMap,
    kCommandMapImport = kTextImportMap,
  };
  // The sub-pages' types.
  static constexpr int kMapPageType = 9;
  static constexpr int kStationListPageType = 10;
  static constexpr int kTemplatePageType = 11;

  CLocationEditPage();
  ~CLocationEditPage() override;

  int GetTabCount() override { return 5; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return kSlotCount; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  void OnRefreshPage(int item) override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(HWND window, NMHDR* header) override;
  bool OnEnterKey(HWND control, LPARAM lParam) override;
  bool OnControlSetFocus(HWND control) override;
  bool OnControlLButtonUp(HWND control, WPARAM wParam, LPARAM lParam) override;
  bool OnControlKillFocus(HWND control) override;
  bool RefreshMenu() override;
  bool HasMenuBarOption() override { return true; }

  // ---- What the sub-pages read ----
  [[nodiscard]] CWeatherForecast* GetLocation() const { return m_Location; }
  [[nodiscard]] CWeatherForecast* GetEditedLocation() override { return m_Location; }
  // 1 current conditions, 2 forecast, 3 historical: the source whose button opened a sub-page.
  [[nodiscard]] int GetSourceBeingConfigured() override { return m_SourceBeingConfigured; }
  // The map the map properties page edits (borrowed: the location's own, or the new one this
  // page holds), and whether it is a new one.
  [[nodiscard]] CMapImage* GetMapBeingEdited() override { return m_MapBeingEdited; }
  [[nodiscard]] bool IsAddingMap() const { return m_NewMap != nullptr; }

  // ---- Place search ----
  void FillCountryList();
  bool FillPlaceList();
  // At creation (atCreation) the code as it stands is also the code the page started with.
  void SetupPlaceSelection(bool atCreation);
  void OnCountryChosen();
  void OnPlaceChosen();
  // Copies the selected place into the page and the location; with lookUp also its position,
  // elevation and time zone (found by the place's code). False without a selected place.
  bool TakePlace(bool lookUp);
  void ApplyCustomCode();
  void UpdateCodeControls();
  void CheckDefaultAlertTemplate();
  // A typed position for a location without a code: the nearest place of the archive.
  void TakeNearestPlace();

  // ---- Time zones ----
  void FillTimeZoneList(int wantedId);
  // A position with no zone chosen: the zone of the nearest place of the place archive is chosen
  // in the list, with its daylight saving as in force now (nothing when no place is near).
  void TakeNearestZone(double latitude, double longitude);
  void ApplyAutomatic();

  // ---- Sources and alerts ----
  void UpdateSourceButtons();
  void ApplyAlertScope();
  void CopyAlertSettingsToAll();

  // ---- Maps ----
  void FillMapList(int rowToSelect);
  void OpenMapPage(bool adding);
  void DeleteMap();
  void MoveMap(bool up);
  void ViewMap();
  void AddSatelliteMaps();
  void ApplyMapCheck(int row);
  // A tap at the map list's client point: the check turns over only on its check box.
  void OnMapListTap(int row, POINT at);
  // Map files (the messages the user sees); false when nothing was written or taken over.
  bool ExportMapTo(LPCWSTR path);
  bool ImportMapFrom(LPCWSTR path);

 private:
  void CreatePlaceTab(HWND host);
  void CreatePositionTab(HWND host);
  void CreateSourcesTab(HWND host);
  void CreateAlertsTab(HWND host);
  void CreateMapsTab(HWND host);
  // A label on the left half of the row and an edit box on the right half.
  int AddHalfRow(HWND host, int labelSlot, int editSlot, int labelId, LPCWSTR text, int y,
                 int kind);
  int AddFullCombo(HWND host, int slot, const int* itemIds, int count, int selection, int y);
  int AddFullEdit(HWND host, int slot, LPCWSTR text, int y, int kind);
  [[nodiscard]] bool IsCodeValid() const;
  // What became of a new location's place that the place list does not know.
  enum class TypedPlace { kNotAsked, kFound, kNotFound, kUnreachable };
  // A new location whose custom code the place list does not know, or whose name was typed
  // without a place picked, is looked up on the web and, when found, completed as a picked place
  // is (position, name, time zone and the position templates), and the page shows it.
  TypedPlace FindTypedPlace();
  // A place of the place list found by the name typed, taken as a picked place is.
  void TakeListedPlace(const CPlaceMatch& place);
  // Stores the location as edited by the one list edit that fits: a new one added, a changed
  // code renamed with its key, else its own key written while it is listed; one removed by
  // another program meanwhile is added again only when the person says so. False when it was
  // refused with a word (a code listed already, a full list, a registry that kept nothing): the
  // editor then stays open.
  bool StoreEdited();
  // The store itself, in one change with the reads it rests on; kGone for a listed location
  // that another program removed meanwhile.
  ListEditResult StoreEditedNow();
  // A refused Close: the editor stays open with everything as typed.
  bool StayOpen();
  // The typed position and elevation that are no numbers (or beyond the Earth's), each told with
  // what to type; true when one was.
  bool RefusesTypedNumbers();
  // Whether the person typed a position into the boxes (both read as degrees, not 0,0), other
  // than the one the page showed.
  [[nodiscard]] bool HoldsTypedPosition();
  // Whether what the editor stores at once (the maps tab's changes, the own-record station) may
  // be: the location is listed under the code it opened with and holds that code still (a code
  // typed over it may be another location's). Otherwise it waits for Close, which stores it with
  // the location (a new one only once it is added).
  [[nodiscard]] bool StoredAtOnce() const;
  // The maps' keys follow StoredAtOnce: their own numbers' keys, or none, so that nothing a
  // map stores at once lands under a key that is not this location's.
  void KeepMapKeys();
  // The editor's end: the list read again (the edited object goes with it) and the page told.
  bool CloseShowingStored();
  // Sources switched off leave no stored weather of theirs behind.
  void ClearSwitchedOffWeather();
  // A changed code that another listed location has: the person is told; true then.
  [[nodiscard]] bool RefusedAsListed();
  void ApplyElevation();
  void ApplyPosition();
  // The latitude or longitude box (limit 90 or 180 degrees) into *degrees, read as the
  // elevation box is; a text that is no such number is refused with the text given. True when
  // the position moved.
  bool ReadTypedPosition(int slot, double limit, int refusedText, double* degrees);
  void ApplySources();
  // What a key made new in the same change gets besides the location's values: the maps, the
  // chosen station and the views as the editor holds them.
  [[nodiscard]] bool SaveWithNewKey();
  // The chosen station and the view bits the person changed since the editor opened, written
  // over what is stored now; nothing when they are unchanged.
  [[nodiscard]] bool StoreStationAndViewChanges();
  // Runs the edit over the location's maps as stored now, in one change while it is listed; the
  // maps in memory are read again from what is stored.
  bool EditMapsNow(LPCWSTR what, const std::function<bool(CStoredMapsEdit&)>& edit);
  // The stored number of the map the list shows in the row, found by its address; -1 when no
  // stored map has it.
  [[nodiscard]] int StoredNumberOf(const CStoredMapsEdit& maps, int row) const;
  void OpenSourcePage(int source, int listSlot, int* stored);
  void OnMapCommand(int command);
  [[nodiscard]] int SelectedMap() const;
  void SetMapRow(int row, CMapImage* map, bool insert);
  void PickMapExportFile();
  void PickMapImportFile();
  [[nodiscard]] int CommandOf(WPARAM wParam, LPARAM lParam) const;
  void SetName(const std::u16string& name);
  // The elevation in the unit of elevations with the decimals that matter (up to three, as
  // Apply reads them), or empty for an elevation that is not known.
  [[nodiscard]] static std::u16string ElevationText(float metres);
  // A number as a person types it (a decimal comma as meant); false for any other text.
  [[nodiscard]] static bool ReadTypedNumber(std::u16string text, double* value);
  // A latitude or longitude as typed, within ±limit degrees; false for any other text.
  [[nodiscard]] static bool ReadDegrees(std::u16string text, double limit, double* degrees);
  void ShowElevation(float metres);
  void ShowPosition(double latitude, double longitude);
  // The source lists show the location's sources again.
  void ShowSources();
  // The code or name box's "<New>" placeholder selected whole (other controls: nothing).
  void SelectPlaceholder(HWND control);
  // A location this page adds (not one that was listed before it opened).
  [[nodiscard]] bool IsNewLocation() const;
  // The box's text without a "<New>" left in it by typing, when something else was typed.
  void TakeTypedOverPlaceholder(int slot);
  // Whether the code or name box holds text a person typed (not empty, not a placeholder).
  [[nodiscard]] bool HoldsTypedText();

  CWeatherForecast* m_Location;
  // The location as stored when the page opened (none for a new one).
  std::unique_ptr<CLocationAsOpened> m_AsOpened;
  std::u16string m_Code;
  std::u16string m_InitialCode;
  std::u16string m_Name;
  std::u16string m_PickedName;
  std::u16string m_Country;
  int m_CustomCode;
  int m_CountryRow;
  int m_PlaceRow;
  int m_Automatic;
  int m_TimeZoneId;
  // Whether the zone shown is the one the page took from a typed position, which a position typed
  // later replaces; a zone the person chose is never replaced.
  bool m_ZoneFromPosition = false;
  int m_DaylightSaving;
  // The elevation box's text as the page last showed it: Apply stores an elevation only when
  // the user changed it, so that showing a value never moves it.
  std::u16string m_ShownElevation;
  // The position boxes' texts as the page last showed them: a position typed over them is the
  // person's.
  std::u16string m_ShownLatitude;
  std::u16string m_ShownLongitude;
  int m_SourceBeingConfigured;
  // A map being added belongs to this page until it joins the location or is discarded; the
  // map being edited points at it or at one of the location's maps, and owns neither.
  std::unique_ptr<CMapImage> m_NewMap;
  CMapImage* m_MapBeingEdited;
  // The views and the chosen station as the editor opened with them: Close writes only what
  // the person changed of them.
  DWORD m_OpenedViewSettings = 0;
  int m_OpenedActiveStation = 0;
  DWORD m_NotificationOptions;
  // Set by Apply: the focus reactions stay quiet while the page closes.
  bool m_Closing;
};
