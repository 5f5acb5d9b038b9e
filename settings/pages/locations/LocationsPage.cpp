#include "settings/pages/locations/LocationsPage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/globals/WriteFailureReason.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/LocationListEdits.h"
#include "settings/locations/StationLookup.h"
#include "settings/locations/StoredLocationList.h"
#include "settings/pages/FilePicker.h"
#include "settings/pages/locations/PageTexts.h"
#include "core/locations/PositionTemplates.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/locations/UpdaterLocationList.h"

namespace {

constexpr int kParentTitle = kTextCategoryLocations;
constexpr int kEditorTitle = kTextLocationTitle;
constexpr int kPickerMenuBar = 30152;
constexpr int kRowTextMax = 1024;

// The editor's own unfinished entry: a slot that is no location of the stored list (the new
// slot an editor made and never added, or one whose code was refused). It is the one kind of
// entry the page drops, and only from its view; a listed location stays whatever its name.
bool IsUnlistedSlot(CWeatherForecast* location, const std::vector<std::u16string>& listed) {
  if (!location || location->m_CityCode.IsEmpty() ||
      Contains(location->m_CityCode.GetText(), NEW_LOCATION_CODE))
    return true;
  for (const std::u16string& code : listed)
    if (IsSameCityCodeText(code.c_str(), location->m_CityCode.GetText())) return false;
  return true;
}

// The location's name, or its code when it has none: a row is never blank.
std::u16string RowText(int index, CWeatherForecast* location) {
  std::u16string name = location->m_CityName.IsEmpty() ? u"" : location->m_CityName.GetText();
  if (name.empty() && !location->m_CityCode.IsEmpty()) name = location->m_CityCode.GetText();
  if (name.size() > kRowTextMax - 3) name.resize(kRowTextMax - 3);
  return index == GetHomeCityIndex() ? u"[" + name + u"]" : name;
}

bool RowChecked(HWND list, int row) {
  const UINT state = (UINT)SendMessageW(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK);
  return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void SetRowChecked(HWND list, int row, bool checked) {
  LVITEMW state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

}  // namespace

CLocationsPage::CLocationsPage() { m_ContextValue = -1; }

void CLocationsPage::CreateTabControls(HWND host) {
  LayOutControls(host);
  // The page shows what is stored now: another program may have changed the list since it was
  // read.
  ReloadLocationList();
  RebuildList();
  SelectListItem(kList, 0);
  UpdateButtons();
  SyncRowEnabled(0);
  if (HWND button = GetControl(kNew)) SetFocus(button);
}

void CLocationsPage::LayOutControls(HWND host) {
  RECT client{};
  GetClientRect(host, &client);
  const bool landscape = client.bottom < client.right;
  const int buttonWidth = ScaleX(landscape ? 140 : 70);
  const int left = client.right - ScaleX(20) - buttonWidth;
  static const int kButtons[] = {kNew,     kDelete, kUp,     kDown, kEdit,
                                 kSetHome, kImport, kExport, kReset};
  static const int kTexts[] = {kTextNew, kTextDelete, kTextUp, kTextDown, kTextEdit, kTextSetHome, kTextImportButton, kTextExportButton, kTextReset};
  int y = ScaleY(4);
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    y += AddButton(host, kButtons[i], kTexts[i], left, y, buttonWidth, ScaleY(18));
    const int slot = kButtons[i];
    if (!landscape && (slot == kDown || slot == kEdit || slot == kExport)) y += ScaleY(5);
  }
  const int width = client.right - ScaleX(35) - buttonWidth;
  const int height = std::max((int)client.bottom - ScaleY(5) - ScaleY(4), ScaleY(18));
  AddListView(host, kList, nullptr, 0, false, true, false, ScaleX(5), ScaleY(4), width, height, -1);
}

bool CLocationsPage::IsLocationRow(int row) const {
  HWND list = GetControl(kList);
  return list && row >= 0 && row < (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) &&
         row < GetLocationCount();
}

void CLocationsPage::RebuildList() {
  ClearList(kList);
  CLocationListLock lock;
  const std::vector<std::u16string> listed = ReadStoredCityCodes();
  for (int i = 0; i < GetLocationCount();) {
    // An entry the editor left unfinished goes from the view alone: nothing stored goes with it.
    if (IsUnlistedSlot(GetLocation(i), listed)) {
      ForgetLocation(i);
      continue;
    }
    ++i;
  }
  const int home = GetHomeCityIndex();
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    if (i == home) location->m_Enabled = true;
    (void)AddListItem(kList, RowText(i, location).c_str(), location->m_Enabled, false);
  }
}

void CLocationsPage::SyncRowEnabled(int row) {
  HWND list = GetControl(kList);
  if (!IsLocationRow(row)) return;
  CWeatherForecast* location = GetLocation(row);
  if (!location) return;
  bool checked = RowChecked(list, row);
  if (row == GetHomeCityIndex() && !checked) {
    SetRowChecked(list, row, true);
    checked = true;
  }
  // The home row's check is always on and says nothing of the person's stored choice, which
  // stays as it is (an export writes it, and it counts again once another location is home).
  if (row == GetHomeCityIndex()) {
    location->m_Enabled = true;
    return;
  }
  location->m_Enabled = checked;
  location->m_AutoUpdate = checked;
  (void)location->SetOptionFlags(LOCATION_OPTION_ADDED_FROM_GPS, false, false);
  NoteLocationChecked(location);
}

void CLocationsPage::UpdateButtons() {
  const bool selected = IsLocationRow(GetListSelection(kList));
  for (int slot : {kDelete, kEdit, kUp, kDown, kReset, kSetHome, kImport, kExport})
    EnableControl(slot, selected);
  EnableControl(kNew, true);
}

void CLocationsPage::OnListTap(int row, POINT at) {
  HWND list = GetControl(kList);
  if (!list || !IsLocationRow(row)) {
    UpdateButtons();
    return;
  }
  RECT item{};
  item.left = LVIR_BOUNDS;
  (void)SendMessageW(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&item);
  const int rowHeight = item.bottom - item.top;
  // Only a tap on the check box turns it over; a tap on the name only selects the row.
  if (at.x < rowHeight + 2) SetRowChecked(list, row, !RowChecked(list, row));
  SyncRowEnabled(row);
  UpdateButtons();
  SelectListItem(kList, row);
}

bool CLocationsPage::Apply() {
  StoreLocationChecks();
  return true;
}

std::u16string CLocationsPage::ChosenCode() const {
  const int row = GetListSelection(kList);
  CWeatherForecast* location = IsLocationRow(row) ? GetLocation(row) : nullptr;
  return location && !location->m_CityCode.IsEmpty() ? location->m_CityCode.GetText() : u"";
}

std::u16string CLocationsPage::ChosenName() const {
  const int row = GetListSelection(kList);
  CWeatherForecast* location = IsLocationRow(row) ? GetLocation(row) : nullptr;
  if (!location) return u"";
  return location->m_CityName.IsEmpty() ? ChosenCode() : location->m_CityName.GetText();
}

int CLocationsPage::ShowStoredList(const std::u16string& code, int row) {
  ReloadLocationList();
  RebuildList();
  const int found = FindLoadedLocation(code);
  const int shown = found >= 0 ? found : std::max(0, std::min(row, GetLocationCount() - 1));
  SelectListItem(kList, shown);
  UpdateButtons();
  return shown;
}

bool CLocationsPage::TellIfRemoved(bool removed, const std::u16string& name) {
  if (!removed) return false;
  LogMessage(u"CLocationsPage - %s was removed by another program", name.c_str());
  TellUserTitled(GetWindow(), kTextLocationRemovedElsewhere, kParentTitle, MB_OK, name.c_str());
  (void)ShowStoredList(u"", GetListSelection(kList));
  return true;
}

void CLocationsPage::EditHandedOver(int index) {
  (void)ShowStoredList(ChosenCode(), GetListSelection(kList));
  // After the page has shown itself, as the editor always opens from it.
  PostMessageW(GetWindow(), WM_COMMAND, (WPARAM)kCommandEdit, (LPARAM)index);
}

void EditHandedOverLocation(COptionsPage* page, int index) {
  if (auto* locations = dynamic_cast<CLocationsPage*>(page)) locations->EditHandedOver(index);
}

void CLocationsPage::OnRefreshPage(int) {
  const int selected = GetListSelection(kList);
  RebuildList();
  SelectListItem(kList, selected >= 0 ? std::min(selected, GetLocationCount() - 1) : 0);
  UpdateButtons();
  if (GetHost()) EnableWindow(GetHost(), TRUE);
}

int CLocationsPage::CommandOf(WPARAM wParam, LPARAM lParam) const {
  static const struct {
    int slot;
    int command;
  } kButtons[] = {{kNew, kCommandNew},       {kDelete, kCommandDelete}, {kUp, kCommandUp},
                  {kDown, kCommandDown},     {kEdit, kCommandEdit},     {kSetHome, kCommandSetHome},
                  {kImport, kCommandImport}, {kExport, kCommandExport}, {kReset, kCommandReset}};
  if (lParam) {
    for (const auto& button : kButtons)
      if ((HWND)lParam == GetControl(button.slot))
        return HIWORD(wParam) == BN_CLICKED ? button.command : 0;
  }
  return LOWORD(wParam);
}

bool CLocationsPage::OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const int command = CommandOf(wParam, lParam);
  switch (command) {
    case kCommandNew:
      (void)ShowStoredList(ChosenCode(), GetListSelection(kList));
      if (IsLocationListFull()) {
        TellListFull();
        return true;
      }
      m_ContextValue = AddNewLocation();  // stored only when the editor adds it
      (void)OpenSubPage(GetWindow(), kParentTitle, kEditorTitle, kEditorPageType);
      return true;
    case kCommandDelete:
      DeleteLocation();
      return true;
    case kCommandUp:
    case kCommandDown:
      MoveLocation(command == kCommandUp);
      return true;
    case kCommandEdit: {
      // The command line names the location in the word; the button and the menu edit the
      // selected row. Index 0 cannot be told from a menu item's empty word, but the list opens
      // with row 0 selected.
      const int index = (int)lParam;
      const bool named =
          !(lParam && (HWND)lParam == GetControl(kEdit)) && index > 0 && index < GetLocationCount();
      if (named) {
        // The list was read again when the location was handed over.
        EditLocation(index);
        return true;
      }
      const std::u16string code = ChosenCode(), name = ChosenName();
      if (code.empty()) return true;
      const int row = ShowStoredList(code, GetListSelection(kList));
      if (TellIfRemoved(FindLoadedLocation(code) < 0, name)) return true;
      EditLocation(row);
      return true;
    }
    case kCommandSetHome:
      SetHome();
      return true;
    case kCommandReset:
      ResetLocation();
      return true;
    case kCommandExport:
      PickExportFile();
      return true;
    case kCommandImport:
      PickImportFile();
      return true;
    default:
      return false;
  }
}

bool CLocationsPage::OnNotify(HWND window, NMHDR* header) {
  if (!header || window != GetControl(kList)) return false;
  if (header->code == NM_CLICK) {
    const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
    OnListTap(click->iItem, click->ptAction);
    return true;
  }
  return false;
}

bool CLocationsPage::OnEnterKey(HWND control, LPARAM lParam) {
  if (control != GetControl(kList)) return COptionsPage::OnEnterKey(control, lParam);
  const int row = GetListSelection(kList);
  if (!IsLocationRow(row)) return COptionsPage::OnEnterKey(control, lParam);
  // Enter turns the row's check over; whether the framework did it already is read back.
  const bool before = RowChecked(control, row);
  (void)COptionsPage::OnEnterKey(control, lParam);
  if (RowChecked(control, row) == before) SetRowChecked(control, row, !before);
  SyncRowEnabled(row);
  UpdateButtons();
  return true;
}

bool CLocationsPage::OnUpKey(HWND control, LPARAM lParam) {
  const bool handled = COptionsPage::OnUpKey(control, lParam);
  const int row = GetListSelection(kList);
  if (control == GetControl(kList) && row > 0) {
    SyncRowEnabled(row - 1);
    UpdateButtons();
  }
  return handled;
}

bool CLocationsPage::OnDownKey(HWND control, LPARAM lParam) {
  const bool handled = COptionsPage::OnDownKey(control, lParam);
  const int row = GetListSelection(kList);
  if (control == GetControl(kList) && row >= 0 && IsLocationRow(row + 1)) {
    SyncRowEnabled(row + 1);
    UpdateButtons();
  }
  return handled;
}

bool CLocationsPage::RefreshMenu() {
  // Each item's command is the number of its text; a separator follows Set home.
  static const int kMenuTexts[] = {kTextNew, kTextDelete, kTextUp, kTextDown, kTextEdit, kTextSetHome, kTextImportButton, kTextExportButton, kTextReset};
  std::vector<CPageMenuItem> items;
  for (size_t i = 0; i < std::size(kMenuTexts); ++i) {
    items.push_back({kMenuTexts[i], LocationPageText(kMenuTexts[i])});
    if (kMenuTexts[i] == kCommandSetHome) items.push_back({0, u""});
  }
  (void)FillPageMenu(GetWindow(), items);
  return true;
}

void CLocationsPage::TellListFull() {
  const std::u16string most = nvtext::FromUtf8(std::to_string(MAX_LOCATIONS));
  TellUserTitled(GetWindow(), kTextLocationListFull, kEditorTitle, MB_OK | MB_ICONSTOP,
                 most.c_str());
}

void CLocationsPage::DeleteLocation() {
  const std::u16string code = ChosenCode(), name = ChosenName();
  const int row = GetListSelection(kList);
  if (code.empty() || !AskOkCancelNamed(GetWindow(), kTextDeleteNamedLocationQuestion, name))
    return;
  // By its code, in the list as stored now.
  if (TellIfRemoved(RemoveListedLocation(code.c_str(), true) == ListEditResult::kGone, name))
    return;
  (void)ShowStoredList(u"", row);
}

void CLocationsPage::MoveLocation(bool up) {
  const std::u16string code = ChosenCode(), name = ChosenName();
  if (code.empty()) return;
  if (TellIfRemoved(MoveListedLocation(code.c_str(), up) == ListEditResult::kGone, name)) return;
  (void)ShowStoredList(code);
}

void CLocationsPage::EditLocation(int index) {
  if (index < 0 || index >= GetLocationCount()) return;
  // The editor shows, and writes back, what is stored now, not what the page read at open.
  ReloadStoredLocation(index);
  CWeatherForecast* location = GetLocation(index);
  LogMessage(u"EditLocation %d %s", index,
             location && !location->m_CityCode.IsEmpty() ? location->m_CityCode.GetText() : u"");
  m_ContextValue = index;
  if (GetHost()) EnableWindow(GetHost(), FALSE);
  if (!OpenSubPage(GetWindow(), kParentTitle, kEditorTitle, kEditorPageType) && GetHost())
    EnableWindow(GetHost(), TRUE);
}

void CLocationsPage::SetHome() {
  const std::u16string code = ChosenCode(), name = ChosenName();
  if (code.empty()) return;
  if (TellIfRemoved(SetListedHome(code.c_str()) == ListEditResult::kGone, name)) return;
  (void)ShowStoredList(code);
}

namespace {

// What a reset takes from a location that only the place list or the place service can give
// back.
struct CPlaceOfLocation {
  double latitude = 0.0, longitude = 0.0;
  float elevation = 0.0f, offset = 0.0f;
  int timeZoneId = -1;
  SharedString timeZoneName;
  bool daylightSaving = false, manualTimezone = false;
  int currentSource = 0, forecastSource = 0, historicalSource = 0;
  SharedString templates[6];

  explicit CPlaceOfLocation(const CWeatherForecast& location)
      : latitude(location.m_Latitude),
        longitude(location.m_Longitude),
        elevation(location.m_Elevation),
        offset(location.m_Timezone),
        timeZoneId(location.m_TimeZoneID),
        timeZoneName(location.m_TimeZoneName),
        daylightSaving(location.m_DayLightSaving),
        manualTimezone(location.m_ManualTimezone),
        currentSource(location.m_CurrentConditionsSource),
        forecastSource(location.m_ForecastSource),
        historicalSource(location.m_HistoricalSource) {
    for (int i = 0; i < 6; ++i) templates[i] = location.m_CustomTemplates[i];
  }

  void PutBack(CWeatherForecast* location) const {
    location->m_Latitude = latitude;
    location->m_Longitude = longitude;
    location->m_Elevation = elevation;
    location->m_Timezone = offset;
    location->m_ManualTimezone = manualTimezone;
    location->SetTimeZoneId(timeZoneId);
    location->SetTimeZoneName(timeZoneName.IsEmpty() ? nullptr : timeZoneName.GetText());
    location->m_DayLightSaving = daylightSaving;
    location->m_CurrentConditionsSource = currentSource;
    location->m_ForecastSource = forecastSource;
    location->m_HistoricalSource = historicalSource;
    for (int i = 0; i < 6; ++i)
      location->SetCustomTemplate(i, templates[i].IsEmpty() ? u"" : templates[i].GetText());
  }
};

}  // namespace

WebPlaceLookup CLocationsPage::GiveBackPlace(CWeatherForecast* location) {
  // The reset dropped the position: it comes back from the place list by the location's code,
  // else from the web, as for a new location; with it come the templates that give weather.
  bool changed = false;
  (void)CompleteLocationFromDatabase(location, &changed);
  if (!location->HasPosition()) {
    const WebPlaceLookup found = FindLocationOnTheWeb(location, StartPlaceLookUpRun());
    if (found != WebPlaceLookup::kFound) {
      LogMessage(u"ResetLocation - no position found for %s", location->m_CityCode.GetText());
      return found;
    }
  }
  // Stored with the rest of what comes back, by the caller.
  (void)UsePositionTemplates(location);
  return WebPlaceLookup::kFound;
}

void CLocationsPage::ResetLocation() {
  const std::u16string code = ChosenCode(), name = ChosenName();
  if (code.empty() || !AskOkCancelTitled(GetWindow(), kTextResetLocationQuestion, kTextReset))
    return;
  // The location as stored now, found by its code.
  const int row = ShowStoredList(code, GetListSelection(kList));
  if (TellIfRemoved(FindLoadedLocation(code) < 0, name)) return;
  int told = kTextLocationReset;
  if (CWeatherForecast* location = GetLocation(row)) {
    const CPlaceOfLocation before(*location);
    if (!location->ResetToDefaults()) {
      TellUserTitled(GetWindow(), kTextResetNotStored, kTextReset, MB_OK | MB_ICONSTOP);
      return;
    }
    const LocationValues reset = LocationValues::Of(*location);
    // A place that cannot be found again keeps what it had rather than lose its weather.
    const WebPlaceLookup found = GiveBackPlace(location);
    if (found != WebPlaceLookup::kFound) {
      before.PutBack(location);
      if (found == WebPlaceLookup::kUnreachable) told = kTextLocationResetPlaceKept;
    }
    // Only what came back over the reset: a name or an automatic update the person or the
    // updater stored meanwhile stays.
    if (!location->StorePatch(LocationPatch::Between(reset, LocationValues::Of(*location))))
      told = kTextResetNotStored;
  }
  TellUserTitled(GetWindow(), told, kTextReset,
                 told == kTextResetNotStored ? MB_OK | MB_ICONSTOP : MB_OK);
}

bool CLocationsPage::ExportLocationTo(LPCWSTR path) {
  NV_VERIFY(path != nullptr);
  const int row = GetListSelection(kList);
  CWeatherForecast* location = IsLocationRow(row) ? GetLocation(row) : nullptr;
  if (!location) return false;
  DWORD error = ERROR_SUCCESS;
  if (!ExportLocationFile(location, path, &error)) {
    // The reason is one the person can mend (a full or write-protected card, a folder gone).
    SharedString text;
    text.Format(LoadLanguageString(kTextLocationNotSavedTo, u"%s: %s").GetText(), path,
                WriteFailureReason(error).GetText());
    const SharedString title = LoadLanguageString(kTextExportTitle, u"");
    (void)MessageBoxW(GetWindow(), text.GetText(), title.GetText() ? title.GetText() : u"",
                      MB_OK | MB_ICONSTOP);
    return false;
  }
  TellUserTitled(GetWindow(), kTextSettingsSaved, kTextExportTitle, MB_OK, path);
  return true;
}

bool CLocationsPage::ImportLocationFrom(LPCWSTR path) {
  NV_VERIFY(path != nullptr);
  // The command line's own import: the same station choice, views and maps, and the same answer
  // for a code the list holds already.
  std::u16string listed;
  const LocationImportResult result = AddLocationFromFile(path, &listed);
  // What the registry holds now is what the page shows (a refused import leaves it as before).
  ReloadLocationList();
  TellLocationImportResult(GetWindow(), result, listed);
  const bool imported = result == LocationImportResult::kAdded;
  RebuildList();
  SelectListItem(kList, imported ? GetLocationCount() - 1 : 0);
  UpdateButtons();
  return imported;
}

void CLocationsPage::PickExportFile() {
  const int row = GetListSelection(kList);
  CWeatherForecast* location = IsLocationRow(row) ? GetLocation(row) : nullptr;
  if (!location) return;
  CFilePicker picker(PICKER_SAVE_FILE, kPickerMenuBar, u"View Filename");
  picker.SetFileType(u"nvl", u"Nimbova Location",
                     location->m_CityName.IsEmpty() ? u"" : location->m_CityName.GetText());
  std::u16string path;
  if (!picker.Show(GetWindow(), &path)) return;
  (void)ExportLocationTo(path.c_str());
}

void CLocationsPage::PickImportFile() {
  CFilePicker picker(PICKER_LOAD_FILE, kPickerMenuBar, u"View Filename");
  picker.SetFileType(u"nvl", u"Nimbova Location", u"nvsettings");
  std::u16string path;
  if (!picker.Show(GetWindow(), &path)) {
    TellUserTitled(GetWindow(), kTextNothingImported, kTextImportTitle, MB_OK | MB_ICONSTOP);
    return;
  }
  (void)ImportLocationFrom(path.c_str());
}
