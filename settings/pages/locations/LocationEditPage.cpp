// The location editor's creation, its sources and alerts tabs, its commands and Apply (the place
// search, the time zones and the maps are in files of their own).
#include "settings/pages/locations/LocationEditPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "core/base/StoredValues.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/TimeZoneRefresh.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/units/DistanceValue.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/combobox.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/files/files.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/LocationAsOpened.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/LocationListEdits.h"
#include "settings/locations/StoredLocationList.h"
#include "settings/locations/TimeZoneList.h"
#include "settings/pages/locations/PageTexts.h"
#include "settings/records/AllOptions.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/places/PlaceDatabase.h"
#include "fetch/locations/AddLocationCommands.h"
#include "core/locations/PositionTemplates.h"

namespace {

constexpr int kEditorTitle = kTextLocationTitle;
constexpr int kTextMax = 1023;
constexpr float kElevationNotSet = -1000.0f;

constexpr int kFirstSlot[] = {0, 9, 19, 28, 34};
constexpr int kLastSlot[] = {8, 18, 27, 33, 40};
constexpr int kTabTitles[] = {kTextTabPlace, kTextTabPosition, kTextTabSources, kTextTabAlerts, kTextTabMaps};

constexpr int kCurrentSources[] = {kTextNotAvailable, kTextFreshestReport, kTextFreshestStationReport, kTextChosenStation, kTextChosenStationTemplate, kTextTemplate};
constexpr int kWeatherSources[] = {kTextNoSourceItem, kTextDefaultTemplate, kTextDefaultTemplateTry, kTextOwnTemplate};
constexpr int kAlertScopes[] = {kTextNoStation, kTextActiveStation, kTextAllStations};

constexpr DWORD kAlertBits = LOCATION_OPTION_ALERTS_ALL_STATIONS |
                             LOCATION_OPTION_ALERTS_ACTIVE_STATION | LOCATION_OPTION_ALERT_CLASS_1 |
                             LOCATION_OPTION_ALERT_CLASS_2;
constexpr DWORD kAlertsForAll = 0x20000;
constexpr DWORD kAlertsForHome = 0x10000;

std::u16string Limited(std::u16string text) {
  if (text.size() > kTextMax) text.resize(kTextMax);
  return text;
}

// A position in thousandths of a degree, rounded as the pages compare numbers.
long long ThousandthsOf(double degrees) { return (long long)(degrees * 1000.0 + 0.5); }

std::u16string Formatted(LPCWSTR format, double value) {
  WCHAR text[64];
  swprintf(text, 64, format, value);
  return text;
}

}  // namespace

// A number as a person types it: blanks around it, and a comma as the decimal sign ("83,5"). A
// comma before three digits alone ("1,234") may as well group thousands and is not guessed; any
// other text is no number.
bool CLocationEditPage::ReadTypedNumber(std::u16string text, double* value) {
  const size_t comma = text.find(u',');
  if (comma != std::u16string::npos) {
    const std::u16string after = text.substr(comma + 1);
    const bool grouping =
        after.size() == 3 && std::all_of(after.begin(), after.end(), [](char16_t c) {
          return c >= u'0' && c <= u'9';
        });
    if (grouping || text.find_first_of(u".,", comma + 1) != std::u16string::npos ||
        text.find(u'.') < comma)
      return false;
    text[comma] = u'.';
  }
  const size_t used = ScanDouble(text.c_str(), value);
  return used > 0 && used == text.size() && std::isfinite(*value);
}

CLocationEditPage::CLocationEditPage()
    : m_Location(nullptr),
      m_CustomCode(0),
      m_CountryRow(0),
      m_PlaceRow(0),
      m_Automatic(0),
      m_TimeZoneId(-1),
      m_DaylightSaving(0),
      m_SourceBeingConfigured(0),
      m_MapBeingEdited(nullptr),
      m_NotificationOptions(0),
      m_Closing(false) {
  m_ContextValue = -1;
}

CLocationEditPage::~CLocationEditPage() {
  ClearSwitchedOffWeather();
  // A new location's slot that no Close added (the program ended with the editor open) goes
  // with the editor, with any map it held.
  if (m_Location && IsNewLocation() && ::GetLocation(m_ContextValue) == m_Location)
    ForgetLocation(m_ContextValue);
}

void CLocationEditPage::ClearSwitchedOffWeather() {
  // Only the list's own object at the index: a reload may have replaced it.
  CWeatherForecast* location =
      m_Location && m_ContextValue >= 0 ? ::GetLocation(m_ContextValue) : nullptr;
  if (location && location == m_Location) {
    // Sources switched off leave no stored weather of theirs behind.
    if (location->m_CurrentConditionsSource == CC_SOURCE_OFF) {
      location->ClearCurrentConditions();
      (void)location->SaveWeatherData(true, false, false);
    }
    if (location->m_ForecastSource == WEATHER_SOURCE_OFF) {
      location->m_ForecastList.Clear();
      (void)location->SaveWeatherData(false, true, false);
    }
  }
}

int CLocationEditPage::GetFirstControlOfTab(int tab) {
  return tab >= 0 && tab < 5 ? kFirstSlot[tab] : 0;
}
int CLocationEditPage::GetLastControlOfTab(int tab) {
  return tab >= 0 && tab < 5 ? kLastSlot[tab] : -1;
}
int CLocationEditPage::GetTabTitleId(int tab) { return tab >= 0 && tab < 5 ? kTabTitles[tab] : 0; }

// ---- Creation ---------------------------------------------------------------------------------

void CLocationEditPage::CreateTabControls(HWND host) {
  if (m_ContextValue != -1) {
    m_Location = ::GetLocation(m_ContextValue);
  } else {
    const int index = AddNewLocation();  // stored only when Close adds it
    m_Location = index >= 0 ? ::GetLocation(index) : nullptr;
    if (m_Location) {
      m_ContextValue = index;
      m_Location->m_Enabled = true;
      m_Location->m_AutoUpdate = true;
      m_Location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
      m_Location->m_ForecastSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
    }
  }
  if (m_Location) {
    m_Code = m_Location->m_CityCode.IsEmpty() ? u"" : m_Location->m_CityCode.GetText();
    m_Name = m_Location->m_CityName.IsEmpty() ? u"" : m_Location->m_CityName.GetText();
    m_Country = m_Location->m_CityCountry.IsEmpty() ? u"" : m_Location->m_CityCountry.GetText();
  }
  m_PickedName.clear();
  m_CustomCode = 0;
  // A listed location's settings as stored now: its Close keeps what another program stores
  // meanwhile wherever the person changed nothing.
  if (m_Location && IsSafeLocationCode(m_Code.c_str()) &&
      !Contains(m_Code.c_str(), NEW_LOCATION_CODE))
    m_AsOpened = std::make_unique<CLocationAsOpened>(*m_Location);
  if (m_Location) {
    m_OpenedViewSettings = m_Location->m_ViewSettings;
    m_OpenedActiveStation = m_Location->m_ActiveStation;
  }

  CreatePlaceTab(host);
  FillCountryList();
  if (Contains(m_Name.c_str(), u"<ZIP code>") || Contains(m_Name.c_str(), u"<LocID>")) {
    EnableControl(kNameLabel, false);
    EnableControl(kName, false);
  }
  CreatePositionTab(host);
  FillTimeZoneList(m_Location ? m_Location->m_TimeZoneID : -1);
  CreateSourcesTab(host);
  UpdateSourceButtons();
  SetupPlaceSelection(true);
  ApplyCustomCode();
  UpdateCodeControls();
  CreateAlertsTab(host);
  CreateMapsTab(host);
  FillMapList(0);
  if (HWND list = GetControl(kMapList)) SetFocus(list);
}

int CLocationEditPage::AddFullEdit(HWND host, int slot, LPCWSTR text, int y, int kind) {
  return AddEdit(host, slot, text, ScaleX(5), y, GetPageWidth() - ScaleX(25), ScaleY(18), kind);
}

int CLocationEditPage::AddFullCombo(HWND host, int slot, const int* itemIds, int count,
                                    int selection, int y) {
  return AddCombo(host, slot, itemIds, count, selection, GetPageWidth() - ScaleX(25), y, false);
}

int CLocationEditPage::AddHalfRow(HWND host, int labelSlot, int editSlot, int labelId, LPCWSTR text,
                                  int y, int kind) {
  const int half = (GetPageWidth() - ScaleX(25)) / 2;
  const int label =
      AddLabel(host, labelSlot, labelId, ScaleX(5), y + ScaleY(3), half, ScaleY(16), 0, false);
  (void)AddEdit(host, editSlot, text, ScaleX(5) + half, y, half, ScaleY(18), kind);
  return std::max(label, ScaleY(18)) + ScaleY(4);
}

void CLocationEditPage::CreatePlaceTab(HWND host) {
  int y = ScaleY(4);
  y += AddCheckRow(host, kCustomCode, kTextCustomLocationCode, false, y);
  y += AddRowLabel(host, kCodeLabel, kTextLocationCode, y);
  y += AddFullEdit(host, kCode, m_Code.c_str(), y, 0);
  y += AddRowLabel(host, kNameLabel, kTextNameLabel, y, 0, true);
  y += AddFullEdit(host, kName, m_Name.c_str(), y, 0);
  y += AddRowLabel(host, kCountryLabel, kTextCountry, y, 0, true);
  y += AddFullCombo(host, kCountry, nullptr, 0, -1, y);
  y += AddRowLabel(host, kPlaceLabel, kTextPlaceLabel, y, 0, true);
  (void)AddFullCombo(host, kPlace, nullptr, 0, -1, y);
}

void CLocationEditPage::CreatePositionTab(HWND host) {
  CWeatherForecast* location = m_Location;
  m_Automatic = location && location->m_ManualTimezone ? 0 : 1;
  m_DaylightSaving = location && location->m_DayLightSaving ? 1 : 0;
  int y = ScaleY(4);
  y += AddCheckRow(host, kAutomatic, kTextAutomaticPosition, m_Automatic != 0, y);
  y += AddHalfRow(host, kLongitudeLabel, kLongitude, kTextLongitudeW,
                  Formatted(u"%3.3lf", location ? location->m_Longitude : 0.0).c_str(), y, 0);
  y += AddHalfRow(host, kLatitudeLabel, kLatitude, kTextLatitudeN,
                  Formatted(u"%3.3lf", location ? location->m_Latitude : 0.0).c_str(), y, 0);
  y += AddRowLabel(host, kTimeZoneLabel, kTextTimeZone, y);
  y += AddFullCombo(host, kTimeZone, nullptr, 0, -1, y);
  y += AddCheckRow(host, kDaylightSaving, kTextDaylightSavingTime, m_DaylightSaving != 0, y);

  const int units = UnitSettings().m_ElevationUnits;
  m_ShownElevation = ElevationText(location ? location->m_Elevation : kElevationNotSet);
  m_ShownLatitude = Formatted(u"%3.3lf", location ? location->m_Latitude : 0.0);
  m_ShownLongitude = Formatted(u"%3.3lf", location ? location->m_Longitude : 0.0);
  // A plain box: elevations below sea level and decimals are typed as they are shown.
  (void)AddHalfRow(host, kElevationLabel, kElevation, kTextElevation, m_ShownElevation.c_str(), y, 0);
  CDistanceValue elevation;
  WCHAR unit[64] = {};
  (void)elevation.GetUnitText(unit, 64, units);
  WCHAR bracketed[80];
  swprintf(bracketed, 80, u" (%s)", unit);
  WCHAR label[256];
  swprintf(label, 256, u"%s %s", LocationPageText(kTextElevation).c_str(), bracketed);
  SetControlText(kElevationLabel, label);
}

void CLocationEditPage::CreateSourcesTab(HWND host) {
  CWeatherForecast* location = m_Location;
  const int width = GetPageWidth() - ScaleX(25);
  int y = ScaleY(4);
  y += AddRowLabel(host, kCurrentLabel, kTextCurrentSourceLabel, y, 0, true);
  y += AddFullCombo(host, kCurrentSource, kCurrentSources, 6,
                    location ? location->m_CurrentConditionsSource : -1, y);
  y += AddButton(host, kCurrentButton, kTextConfigure, ScaleX(5), y, width, ScaleY(18)) + ScaleY(4);
  y += AddRowLabel(host, kForecastLabel, kTextForecastSourceLabel, y, 0, true);
  y += AddFullCombo(host, kForecastSource, kWeatherSources, 4,
                    location ? location->m_ForecastSource : -1, y);
  y += AddButton(host, kForecastButton, kTextConfigure, ScaleX(5), y, width, ScaleY(18)) + ScaleY(4);
  y += AddRowLabel(host, kHistoricalLabel, kTextHistorySourceLabel, y, 0, true);
  y += AddFullCombo(host, kHistoricalSource, kWeatherSources, 4,
                    location ? location->m_HistoricalSource : -1, y);
  (void)AddButton(host, kHistoricalButton, kTextConfigure, ScaleX(5), y, width, ScaleY(18));
}

void CLocationEditPage::CreateAlertsTab(HWND host) {
  const DWORD word = LoadNotificationOptions(nullptr);
  m_NotificationOptions = word;
  const bool home = m_ContextValue >= 0 && m_ContextValue == GetHomeCityIndex();
  const bool applies = (word & kAlertsForAll) || ((word & kAlertsForHome) && home);
  const DWORD options = m_Location ? m_Location->m_Options : 0;
  const int scope = (options & LOCATION_OPTION_ALERTS_ALL_STATIONS)     ? 2
                    : (options & LOCATION_OPTION_ALERTS_ACTIVE_STATION) ? 1
                                                                        : 0;
  int y = ScaleY(4);
  if (applies)
    y += AddRowLabel(host, kAlertTitle, kTextAlertsShownLocation, y, 0, true);
  else if (word & kAlertsForHome)
    y += AddRowLabel(host, kAlertTitle, kTextAlertsShownHomeLocation, y, 0, true);
  else
    y += AddRowLabel(host, kAlertTitle, kTextAlertsSwitchedOff, y, 0, true);
  y += AddRowLabel(host, kAlertScopeLabel, kTextAlertsOf, y);
  y += AddFullCombo(host, kAlertScope, kAlertScopes, 3, scope, y);
  y += AddCheckRow(host, kAlertClass1, kTextWarnings, (options & LOCATION_OPTION_ALERT_CLASS_1) != 0, y);
  y += AddCheckRow(host, kAlertClass2, kTextAdvisories, (options & LOCATION_OPTION_ALERT_CLASS_2) != 0, y);
  (void)AddButton(host, kAlertCopy, kTextUseAlertSettingsEvery, ScaleX(5), y, GetPageWidth() - ScaleX(25), ScaleY(18));
  EnableControl(kAlertClass1, scope != 0);
  EnableControl(kAlertClass2, scope != 0);
  if (!applies)
    for (int slot = kAlertScopeLabel; slot <= kAlertClass2; ++slot) EnableControl(slot, false);
}

// ---- Sources and alerts -----------------------------------------------------------------------

void CLocationEditPage::UpdateSourceButtons() {
  const int current = GetComboSel(kCurrentSource);
  EnableControl(kCurrentButton, current >= 2 && current <= 5);
  EnableControl(kForecastButton, GetComboSel(kForecastSource) == 3);
  EnableControl(kHistoricalButton, GetComboSel(kHistoricalSource) == 3);
  if (current == CC_SOURCE_OWN_RECORD && m_Location) {
    m_Location->m_ActiveStation = ACTIVE_STATION_OWN_RECORD;
    // Under this location's own listed key only: a new location gets it when Close adds it, and
    // a code typed over the listed one may be another location's.
    if (StoredAtOnce()) {
      const std::u16string code = m_Location->m_CityCode.GetText();
      if (WriteWhileListed(code.c_str(), u"ActiveICAOStation", [this] {
            return WriteSettingDword(nullptr, m_Location->GetRegistryKey(), u"ActiveICAOStation",
                                     (DWORD)ACTIVE_STATION_OWN_RECORD);
          }))
        m_OpenedActiveStation = ACTIVE_STATION_OWN_RECORD;
    }
  }
}

void CLocationEditPage::ApplyAlertScope() {
  if (!m_Location) return;
  const int scope = GetComboSel(kAlertScope);
  (void)m_Location->SetOptionFlags(LOCATION_OPTION_ALERTS_ALL_STATIONS, scope == 2, false);
  (void)m_Location->SetOptionFlags(LOCATION_OPTION_ALERTS_ACTIVE_STATION, scope >= 1, false);
  EnableControl(kAlertClass1, scope != 0);
  EnableControl(kAlertClass2, scope != 0);
}

void CLocationEditPage::CopyAlertSettingsToAll() {
  if (!m_Location) return;
  // Every other location by its code in the list as stored now, whether it is updated
  // automatically or not; only its alert bits change. This location's own bits are stored by
  // the editor's Close, with the rest of what the person changed: writing it whole now would
  // undo what another program stored meanwhile.
  const std::u16string own = IsNewLocation() ? u"" : m_InitialCode;
  if (!CopyOptionBitsToListed(own, kAlertBits, m_Location->m_Options & kAlertBits)) {
    TellUserTitled(GetWindow(), kTextAlertSettingsNotCopied, kEditorTitle, MB_OK | MB_ICONSTOP);
    return;
  }
  TellUser(GetWindow(), kTextAlertSettingsCopied, MB_OK);
}

void CLocationEditPage::OpenSourcePage(int source, int listSlot, int* stored) {
  if (!m_Location) return;
  m_SourceBeingConfigured = source;
  const int selection = GetComboSel(listSlot);
  if (selection >= 0 && selection != *stored) *stored = selection;
  const bool stations = source == 1 && selection != CC_SOURCE_OWN_RECORD;
  (void)m_Location->SetOptionFlags(LOCATION_OPTION_TEMPLATE_MAPS_ADDED, false, false);
  (void)OpenSubPage(GetWindow(), kEditorTitle, stations ? kTextStations : kTextTemplate,
                    stations ? kStationListPageType : kTemplatePageType);
}

// ---- Commands ---------------------------------------------------------------------------------

int CLocationEditPage::CommandOf(WPARAM wParam, LPARAM lParam) const {
  static const struct {
    int slot;
    int command;
  } kMapButtons[] = {{kMapNew, kCommandMapNew},   {kMapDelete, kCommandMapDelete},
                     {kMapEdit, kCommandMapEdit}, {kMapUp, kCommandMapUp},
                     {kMapDown, kCommandMapDown}, {kMapView, kCommandMapView}};
  for (const auto& button : kMapButtons)
    if (lParam && (HWND)lParam == GetControl(button.slot)) return button.command;
  return lParam ? 0 : LOWORD(wParam);
}

bool CLocationEditPage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const int command = CommandOf(wParam, lParam);
  if (command != 0) {
    switch (command) {
      case kCommandMapNew:
      case kCommandMapDelete:
      case kCommandMapEdit:
      case kCommandMapUp:
      case kCommandMapDown:
      case kCommandMapView:
      case kCommandSatelliteMaps:
      case kCommandMapExport:
      case kCommandMapImport:
        OnMapCommand(command);
        return true;
      default:
        return false;
    }
  }
  // Only the shown tab's controls can send; every slot is looked at so that a command posted
  // while another tab shows still finds its control.
  int slot = -1;
  for (int i = 0; lParam && i < kSlotCount && slot < 0; ++i)
    if (GetControl(i) == (HWND)lParam) slot = i;
  const bool selectionChanged = HIWORD(wParam) == CBN_SELCHANGE;
  switch (slot) {
    case kCustomCode:
      ApplyCustomCode();
      return true;
    case kCountry:
      if (selectionChanged) OnCountryChosen();
      return false;
    case kPlace:
      if (selectionChanged) OnPlaceChosen();
      return false;
    case kAutomatic:
      ApplyAutomatic();
      return true;
    case kTimeZone:
      if (selectionChanged) {
        const int selection = GetComboSel(kTimeZone);
        int id = -1;
        if (selection >= 0)
          (void)ScanWholeNumber(GetComboItemData(kTimeZone, selection), 0, INT_MAX, &id);
        if (id >= 0) m_TimeZoneId = id;
        m_ZoneFromPosition = false;
        UpdateSourceButtons();
      }
      return false;
    case kDaylightSaving:
      m_DaylightSaving = GetCheck(kDaylightSaving) ? 1 : 0;
      if (m_Location) m_Location->m_DayLightSaving = m_DaylightSaving != 0;
      return true;
    case kCurrentSource:
    case kForecastSource:
    case kHistoricalSource:
      if (selectionChanged) UpdateSourceButtons();
      return false;
    case kCurrentButton:
      if (m_Location) OpenSourcePage(1, kCurrentSource, &m_Location->m_CurrentConditionsSource);
      return true;
    case kForecastButton:
      if (m_Location) OpenSourcePage(2, kForecastSource, &m_Location->m_ForecastSource);
      return true;
    case kHistoricalButton:
      if (m_Location) OpenSourcePage(3, kHistoricalSource, &m_Location->m_HistoricalSource);
      return true;
    case kAlertScope:
      if (selectionChanged) ApplyAlertScope();
      return false;
    case kAlertClass1:
    case kAlertClass2:
      if (m_Location)
        (void)m_Location->SetOptionFlags(
            slot == kAlertClass1 ? LOCATION_OPTION_ALERT_CLASS_1 : LOCATION_OPTION_ALERT_CLASS_2,
            GetCheck(slot), false);
      return true;
    case kAlertCopy:
      CopyAlertSettingsToAll();
      return true;
    default:
      return false;
  }
}

bool CLocationEditPage::RefreshMenu() {
  static const int kMenuCommands[] = {kTextNewMap, kTextDelete, kTextUp, kTextDown, kTextEditMap,
                                      kTextView, kTextAddSatelliteMaps, kTextImportMap, kTextExportMap};
  static const int kMenuTexts[] = {kTextNew, kTextDelete, kTextUp, kTextDown, kTextEdit, kTextView, kTextAddSatelliteMaps, kTextImportMap, kTextExportMap};
  std::vector<CPageMenuItem> items;
  for (size_t i = 0; i < std::size(kMenuTexts); ++i)
    items.push_back({kMenuCommands[i], LocationPageText(kMenuTexts[i])});
  (void)FillPageMenu(GetWindow(), items);
  return true;
}

// ---- Apply ------------------------------------------------------------------------------------

bool CLocationEditPage::IsCodeValid() const {
  return !m_Code.empty() && !Contains(m_Code.c_str(), NEW_LOCATION_CODE);
}

void CLocationEditPage::SetName(const std::u16string& name) {
  m_Name = name;
  SetControlText(kName, name.c_str());
}

bool CLocationEditPage::IsNewLocation() const {
  return m_InitialCode.empty() || Contains(m_InitialCode.c_str(), NEW_LOCATION_CODE);
}

void CLocationEditPage::TakeTypedOverPlaceholder(int slot) {
  // Typing after a placeholder that was not selected leaves it in front of the typed text.
  std::u16string text = GetControlText(slot);
  const std::u16string placeholder = NEW_LOCATION_CODE;
  for (size_t at = text.find(placeholder); at != std::u16string::npos; at = text.find(placeholder))
    text.erase(at, placeholder.size());
  text = TrimmedWhiteSpace(text);
  if (text.empty() || text == GetControlText(slot)) return;
  if (slot == kName) SetName(text);
  else SetControlText(slot, text.c_str());
}

bool CLocationEditPage::HoldsTypedText() {
  for (int slot : {kCode, kName}) {
    const std::u16string text = TrimmedWhiteSpace(GetControlText(slot));
    if (!text.empty() && !Contains(text.c_str(), NEW_LOCATION_CODE) &&
        !Contains(text.c_str(), u"<ZIP code>") && !Contains(text.c_str(), u"<LocID>"))
      return true;
  }
  return false;
}

bool CLocationEditPage::Apply() {
  m_Closing = true;
  (void)ShowInputPanel(false);
  if (!m_Location) {
    if (m_ParentPage) m_ParentPage->OnRefreshPage(0);
    return true;
  }
  m_ContextValue = m_Location->m_Index;
  if (IsNewLocation()) {
    TakeTypedOverPlaceholder(kCode);
    TakeTypedOverPlaceholder(kName);
  }
  m_Code = Limited(GetControlText(kCode));
  // The box holds what was typed; the buffer only what the page itself last put there.
  m_Name = Limited(GetControlText(kName));
  if (IsCodeValid()) m_Location->SetCityCode(m_Code.c_str());
  if (!IsNewLocation() && IsCodeValid() && m_Code != m_InitialCode && RefusedAsListed())
    return StayOpen();
  // A position typed for a new location is the person's, also where the automatic box could
  // not be reached (no code yet): no place look-up replaces it.
  m_Automatic = GetCheck(kAutomatic) && !(IsNewLocation() && HoldsTypedPosition()) ? 1 : 0;
  if (RefusesTypedNumbers()) return StayOpen();
  const std::u16string codeShown = GetControlText(kCode);
  const TypedPlace typed = FindTypedPlace();
  if (typed == TypedPlace::kNotFound) {
    // The name stays a name: the code box shows again what it showed.
    TellUserTitled(GetWindow(), kTextNoSuchPlaceTypeAnother, kEditorTitle, MB_OK | MB_ICONSTOP,
                   m_Code.c_str());
    SetControlText(kCode, codeShown.c_str());
    m_Code = codeShown;
    m_CustomCode = GetCheck(kCustomCode) ? 1 : 0;
    return StayOpen();
  }
  // The code changed when it is another text, compared exactly.
  if (!m_InitialCode.empty() && m_InitialCode != m_Code && typed != TypedPlace::kFound &&
      Contains(m_InitialCode.c_str(), NEW_LOCATION_CODE)) {
    if (m_CustomCode && IsCodeValid() &&
        (m_Name.empty() || Contains(m_Name.c_str(), NEW_LOCATION_CODE))) {
      long long number = 0;
      SetName(ScanWholeNumber(m_Code.c_str(), INT_MIN, INT_MAX, &number) != WholeNumber::kNone
                  ? u"<ZIP code>"
                  : u"<LocID>");
      TellUser(GetWindow(), kTextCodeNotInPlaceList, MB_OK);
    } else if (typed == TypedPlace::kUnreachable && m_Name == m_Code) {
      // A typed name stays the place's name; the first download looks it up.
      TellUserTitled(GetWindow(), kTextPlaceServiceNotAsked, kEditorTitle, MB_OK, m_Code.c_str());
    }
  }
  if (!IsCodeValid()) {
    // Nothing typed and nothing picked goes without a word; what a person typed never does: the
    // editor stays open for a place.
    if (IsNewLocation() && HoldsTypedText()) {
      TellUserTitled(GetWindow(), kTextNewLocationNotAdded, kEditorTitle, MB_OK | MB_ICONSTOP);
      return StayOpen();
    }
    // An emptied code removes the location with its key (weather, stations, maps); a new
    // location has none.
    if (!IsNewLocation() && IsSafeLocationCode(m_InitialCode.c_str()))
      (void)RemoveListedLocation(m_InitialCode.c_str(), true);
    return CloseShowingStored();
  }
  m_Name = Limited(GetControlText(kName));
  m_Location->SetCityName(m_Name.c_str());
  if (GetComboSel(kCountry) >= 0) m_Location->SetCityCountry(GetComboSelText(kCountry));
  // The new slot's placeholder is no country.
  if (!m_Location->m_CityCountry.IsEmpty() &&
      Contains(m_Location->m_CityCountry.GetText(), NEW_LOCATION_CODE))
    m_Location->SetCityCountry(u"");
  m_Location->m_ManualTimezone = m_Automatic == 0;
  if (IsNewLocation()) {
    // The list keeps one location of a code: a place already listed is said so, and the editor
    // stays open for another.
    const std::u16string listed = ListedWithSameCode(m_ContextValue);
    if (!listed.empty()) {
      TellUserTitled(GetWindow(), kTextLocationExists, kEditorTitle, MB_OK | MB_ICONSTOP,
                     listed.c_str());
      return StayOpen();
    }
  }
  ApplyPosition();
  ApplyElevation();
  ApplySources();
  // A new location at a typed position gets its weather by that position.
  if (IsNewLocation() && m_Automatic == 0 && m_Location->HasPosition())
    (void)UsePositionTemplates(m_Location);
  if (!StoreEdited()) return StayOpen();
  return CloseShowingStored();
}

bool CLocationEditPage::StayOpen() {
  m_Closing = false;
  KeepMapKeys();
  return false;
}

bool CLocationEditPage::HoldsTypedPosition() {
  const std::u16string latitude = TrimmedWhiteSpace(GetControlText(kLatitude));
  const std::u16string longitude = TrimmedWhiteSpace(GetControlText(kLongitude));
  if (latitude == m_ShownLatitude && longitude == m_ShownLongitude) return false;
  double north = 0.0, west = 0.0;
  return ReadDegrees(latitude, kMaxLatitude, &north) &&
         ReadDegrees(longitude, kMaxLongitude, &west) && !(north == 0.0 && west == 0.0);
}

bool CLocationEditPage::RefusesTypedNumbers() {
  bool refused = false;
  if (m_Automatic == 0) {
    for (const int slot : {kLatitude, kLongitude}) {
      const bool latitude = slot == kLatitude;
      const std::u16string text = TrimmedWhiteSpace(GetControlText(slot));
      const double stored = latitude ? m_Location->m_Latitude : m_Location->m_Longitude;
      double typed = 0.0;
      if (text == Formatted(u"%3.3lf", stored) ||
          ReadDegrees(text, latitude ? kMaxLatitude : kMaxLongitude, &typed))
        continue;
      if (latitude) {
        TellUserTitled(GetWindow(), kTextLatitudeNotRead, kEditorTitle, MB_OK | MB_ICONSTOP,
                       text.c_str());
      } else {
        TellUserTitled(GetWindow(), kTextLongitudeNotRead, kEditorTitle, MB_OK | MB_ICONSTOP,
                       text.c_str());
      }
      refused = true;
    }
  }
  const std::u16string elevation = TrimmedWhiteSpace(GetControlText(kElevation));
  double typed = 0.0;
  CDistanceValue value;
  const bool read = ReadTypedNumber(elevation, &typed);
  if (read) (void)value.Set(typed, UnitSettings().m_ElevationUnits);
  if (elevation != m_ShownElevation && !elevation.empty() &&
      (!read || !(std::fabs(value.Convert(DISTANCE_METRES)) <= kMaxElevation))) {
    TellUserTitled(GetWindow(), kTextElevationNotRead, kEditorTitle, MB_OK | MB_ICONSTOP,
                   elevation.c_str());
    refused = true;
  }
  return refused;
}

ListEditResult CLocationEditPage::StoreEditedNow() {
  // What is stored now is read in the same change as the write: whether the location is still
  // listed (by its code), and what another program stored for it since the editor opened, kept
  // where the person changed nothing.
  nvreg::ChangeGroup change;
  if (!change.IsOpen()) return ListEditResult::kNotStored;
  // A key made new (a new location, a new code) gets the maps, the chosen station and the views
  // the editor holds, in the same change.
  const auto extras = [this] { return SaveWithNewKey(); };
  const std::u16string code = m_Location->m_CityCode.GetText();
  ListEditResult result = ListEditResult::kGone;
  if (IsNewLocation()) {
    result = AddListedLocation(m_Location, false, extras);
  } else if (FindStoredCityCode(m_InitialCode.c_str()) >= 0) {
    // What the person changed: the values in the editor against those it opened with.
    const std::optional<LocationPatch> changed =
        m_AsOpened ? std::optional<LocationPatch>(m_AsOpened->ChangesIn(*m_Location))
                   : std::nullopt;
    if (m_AsOpened) {
      m_AsOpened->ReadStoredNow();
      m_AsOpened->KeepStoredChanges(m_Location);
    }
    // The key stays when the code does, or only its case changes (keys are named without
    // case): what the person changed is written over what is stored now; the maps were stored
    // as they were changed.
    const auto patch = [&] {
      return StoreLocationPatch(code.c_str(), *changed) && StoreStationAndViewChanges();
    };
    if (changed && m_InitialCode == code) {
      const bool stored = WriteWhileListed(code.c_str(), u"CLocationEditPage::Apply", patch);
      result = stored ? ListEditResult::kDone : ListEditResult::kNotStored;
    } else if (changed && IsSameCityCodeText(m_InitialCode.c_str(), code.c_str())) {
      // The entry takes the new case; the key keeps its values but what the person changed.
      result = ChangeListedCode(m_InitialCode.c_str(), m_Location, patch);
    } else {
      // A new code makes a new key, written whole from the editor's values.
      result = ChangeListedCode(m_InitialCode.c_str(), m_Location, extras);
    }
  }
  // Nothing is kept unless all of it was: the group is abandoned after a refused write.
  if (result != ListEditResult::kDone) return result;
  return change.Commit() == ERROR_SUCCESS ? result : ListEditResult::kNotStored;
}

bool CLocationEditPage::StoreEdited() {
  const std::u16string code = m_Location->m_CityCode.GetText();
  ListEditResult result = StoreEditedNow();
  // Removed by another program meanwhile: added again whole, as the editor holds it, only when
  // the person says so; never a location made of what the removed key left.
  if (result == ListEditResult::kGone && !IsNewLocation()) {
    const std::u16string name = m_Name.empty() ? code : m_Name;
    LogMessage(u"CLocationEditPage::Apply - %s was removed by another program", code.c_str());
    if (!AskYesNoNamed(GetWindow(), kTextAddRemovedLocationAgain, kEditorTitle, name)) return true;
    result = AddListedLocation(m_Location, false, [this] { return SaveWithNewKey(); });
  }
  switch (result) {
    case ListEditResult::kListed: {
      const std::u16string described = DescribeListedPlace(
          m_Location->m_CityName.GetText(), m_Location->m_CityCountry.GetText(), code.c_str());
      TellUserTitled(GetWindow(), kTextLocationExists, kEditorTitle, MB_OK | MB_ICONSTOP,
                     described.c_str());
      return false;
    }
    case ListEditResult::kFull:
      TellUserTitled(GetWindow(), kTextLocationListFull, kEditorTitle, MB_OK | MB_ICONSTOP,
                     nvtext::FromUtf8(std::to_string(MAX_LOCATIONS)).c_str());
      return false;
    case ListEditResult::kNotStored:
      TellUserTitled(GetWindow(), kTextEditedLocationNotStored, kEditorTitle, MB_OK | MB_ICONSTOP);
      return false;
    default:
      return true;
  }
}

bool CLocationEditPage::CloseShowingStored() {
  // The list in memory is a view of what is stored: read again, the edited object with it.
  const std::u16string code =
      m_Location && !m_Location->m_CityCode.IsEmpty() ? m_Location->m_CityCode.GetText() : u"";
  ClearSwitchedOffWeather();
  // A new location's slot was never stored: it goes from memory, whatever code it was given (a
  // code listed meanwhile names another program's location).
  if (IsNewLocation() && ::GetLocation(m_ContextValue) == m_Location)
    ForgetLocation(m_ContextValue);
  m_Location = nullptr;
  ReloadLocationList();
  m_ContextValue = FindLoadedLocation(code);
  if (m_ParentPage) m_ParentPage->OnRefreshPage(m_ContextValue >= 0 ? 1 : 0);
  return true;
}

bool CLocationEditPage::RefusedAsListed() {
  const std::u16string listed = ListedWithSameCode(m_ContextValue);
  if (listed.empty()) return false;
  // Two entries of one code would be one key: nothing is moved or merged, the old code is shown
  // again and the editor stays open for another.
  TellUserTitled(GetWindow(), kTextLocationExists, kEditorTitle, MB_OK | MB_ICONSTOP,
                 listed.c_str());
  m_Location->SetCityCode(m_InitialCode.c_str());
  m_Code = m_InitialCode;
  SetControlText(kCode, m_Code.c_str());
  m_Closing = false;
  return true;
}

void CLocationEditPage::ApplyPosition() {
  CWeatherForecast* location = m_Location;
  bool daylightNow = false;
  if (m_Automatic) {
    CPlaceMatch match;
    if (LookupLocationInDatabase(
            location->m_CityCountry.IsEmpty() ? u"" : location->m_CityCountry.GetText(),
            location->m_CityCode.GetText(), &match)) {
      if (match.timeZoneId >= 0) location->SetTimeZoneId(match.timeZoneId);
      if (location->m_CityCountry.IsEmpty()) location->SetCityCountry(match.country.GetText());
      if (!match.name.IsEmpty() &&
          (Contains(m_Name.c_str(), u"<ZIP code>") || Contains(m_Name.c_str(), u"<LocID>"))) {
        location->SetCityName(match.name.GetText());
        m_Name = match.name.GetText();
      }
    }
    if (UpdateTimezoneUsingLocalDatabase(location, nullptr, &daylightNow))
      location->m_DayLightSaving = daylightNow;
    return;
  }
  const bool moved =
      ReadTypedPosition(kLatitude, kMaxLatitude, kTextLatitudeNotRead, &location->m_Latitude) |
      ReadTypedPosition(kLongitude, kMaxLongitude, kTextLongitudeNotRead, &location->m_Longitude);
  if (moved) location->ClearICAOStations(true);
  TakeNearestZone(location->m_Latitude, location->m_Longitude);
  location->m_DayLightSaving = GetCheck(kDaylightSaving);
  location->SetTimeZoneId(m_TimeZoneId);
  (void)UpdateTimezoneUsingLocalDatabase(location, nullptr, &daylightNow);
}

bool CLocationEditPage::ReadDegrees(std::u16string text, double limit, double* degrees) {
  // No latitude or longitude has thousands to group: a single comma is the decimal sign, also
  // before three digits ("64,135").
  const size_t comma = text.find(u',');
  if (comma != std::u16string::npos && text.find(u'.') == std::u16string::npos &&
      text.find(u',', comma + 1) == std::u16string::npos)
    text[comma] = u'.';
  double read = 0.0;
  if (!ReadTypedNumber(text, &read) || !(std::fabs(read) <= limit)) return false;
  *degrees = read;
  return true;
}

bool CLocationEditPage::ReadTypedPosition(int slot, double limit, int refusedText,
                                          double* degrees) {
  const std::u16string text = TrimmedWhiteSpace(GetControlText(slot));
  // What the box showed and the person left alone moves nothing, whatever is stored.
  if (text == Formatted(u"%3.3lf", *degrees)) return false;
  double typed = 0.0;
  // Never cut to what the text begins with, nor taken beyond the poles or the date line: the
  // person is told which box was not read, and that part of the position stays.
  if (!ReadDegrees(text, limit, &typed)) {
    TellUserTitled(GetWindow(), refusedText, kEditorTitle, MB_OK | MB_ICONSTOP, text.c_str());
    return false;
  }
  // The box shows three decimals: a position the same at those stays as stored, with its
  // stations.
  if (ThousandthsOf(typed) == ThousandthsOf(*degrees)) return false;
  *degrees = typed;
  return true;
}

void CLocationEditPage::ApplyElevation() {
  const std::u16string text = TrimmedWhiteSpace(GetControlText(kElevation));
  if (text == m_ShownElevation) return;
  // An emptied box means the elevation is not known.
  if (text.empty()) {
    m_Location->m_Elevation = kElevationNotSet;
    m_ShownElevation = text;
    return;
  }
  double typed = 0.0;
  CDistanceValue value;
  const bool read = ReadTypedNumber(text, &typed);
  if (read) (void)value.Set(typed, UnitSettings().m_ElevationUnits);
  const double metres = read ? value.Convert(DISTANCE_METRES) : 0.0;
  // A text that is no number, or one beyond any place on Earth (a slip of the keys), is never
  // cut to what it begins with: the person is told, and the elevation stays.
  if (!read || !(std::fabs(metres) <= kMaxElevation)) {
    TellUserTitled(GetWindow(), kTextElevationNotRead, kEditorTitle, MB_OK | MB_ICONSTOP,
                   text.c_str());
    return;
  }
  m_Location->m_Elevation = (float)metres;
  m_ShownElevation = text;
}

void CLocationEditPage::ApplySources() {
  (void)ReadComboSel(kCurrentSource, &m_Location->m_CurrentConditionsSource);
  (void)ReadComboSel(kForecastSource, &m_Location->m_ForecastSource);
  (void)ReadComboSel(kHistoricalSource, &m_Location->m_HistoricalSource);
}

bool CLocationEditPage::SaveWithNewKey() {
  // The maps held are written whole: nothing else is stored under the key made in this change.
  KeepMapKeys();
  const bool maps = m_Location->GetMapCount() == 0 || ReplaceStoredMaps(m_Location);
  return m_Location->SaveStationChoiceAndViews(nullptr) && maps;
}

bool CLocationEditPage::StoreStationAndViewChanges() {
  bool ok = true;
  // A station chosen is stored by its code (a station the list no longer holds is dropped).
  if (m_Location->m_ActiveStation != m_OpenedActiveStation) (void)StoreActiveStation(m_Location);
  // Only the view bits the person turned: the others may have been turned by a view meanwhile.
  const DWORD now = m_Location->m_ViewSettings;
  const DWORD cleared = m_OpenedViewSettings & ~now;
  const DWORD set = now & ~m_OpenedViewSettings;
  if (cleared || set) ok = SetStoredViewBits(m_Location, cleared, set) && ok;
  return ok;
}
