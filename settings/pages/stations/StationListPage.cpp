/*
 * Shows a location's stations in a list view and handles choosing the default, adding, showing and
 * deleting. Each row carries an item parameter, a station index or a marker for the custom row,
 * which the handlers decode to find what was selected. They change the location record first and
 * then let FillStationList rebuild the list from it. AddStation and ShowStation pass a record to
 * the station page through m_HandedStation; its Apply returns through OnStationApplied, where
 * m_Adding tells a new station from a listed one. These changes take effect at once, while a typed
 * maximum waits for this page's Apply.
 */
#include "settings/pages/stations/StationListPage.h"

#include <algorithm>
#include <cstdio>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/units/DistanceValue.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/pages/LocationEditorLink.h"

namespace {

// The order of the titles fixes the column numbers that AddStationRow, FillStationList and
// OnStationApplied pass to SetRowText: 0 is the code, 1 the default mark, 6 the name.
constexpr int kColumnCount = 7;
const char16_t* const kColumnTitles[kColumnCount] = {u"ID",  u"Default", u"Lat", u"Long",
                                                     u"Alt", u"Dist",    u"Name"};
// Widths at 96 DPI by source: 3 and 4 (a chosen station), 1 and 2 (the updater's choice), 0 and
// 5 (no station). A width of 0 keeps the column but hides it.
const int kColumnWidths[3][kColumnCount] = {
    {50, 50, 45, 50, 55, 45, 180},
    {45, 0, 45, 50, 55, 45, 180},
    {45, 0, 0, 0, 0, 0, 0},
};

enum { kStationInfoPageType = 12 };

// Picks the row of kColumnWidths. Set 0 also means that the user chooses the station, and
// FillStationList enables the default button only for it.
int ColumnSet(int source) {
  if (source == CC_SOURCE_CHOSEN_STATION || source == CC_SOURCE_CHOSEN_OR_OWN) return 0;
  if (source == CC_SOURCE_FRESHEST || source == CC_SOURCE_FRESHEST_STATION) return 1;
  return 2;
}

// Covers sources 1 to 4 as one range, so it depends on those constants staying consecutive; 0 and
// 5 list no stations.
bool ListsStations(int source) {
  return source >= CC_SOURCE_FRESHEST && source <= CC_SOURCE_CHOSEN_OR_OWN;
}

// The custom row stands for the location's own record. Sources 1 and 4 show it below the stations,
// the own-record source shows it alone.
bool HasCustomRow(int source) {
  return source == CC_SOURCE_FRESHEST || source == CC_SOURCE_CHOSEN_OR_OWN ||
         source == CC_SOURCE_OWN_RECORD;
}

// The value name of a station's text in the location's key.
void StationValue(WCHAR* name, int size, int slot) {
  // The first slot has no number: slots 0, 1 and 2 are ICAOStation, ICAOStation1 and ICAOStation2.
  if (slot == 0)
    swprintf(name, size, u"ICAOStation");
  else
    swprintf(name, size, u"ICAOStation%d", slot);
}

}  // namespace

CStationListPage::CStationListPage()
    : m_Location(nullptr), m_Maximum(0), m_Adding(false), m_HandedStation(nullptr) {}

CStationListPage::~CStationListPage() = default;

void CStationListPage::CreateTabControls(HWND host) {
  // The location editor knows its location even while it has no index of its own yet.
  if (auto* editor = dynamic_cast<ILocationEditorLink*>(m_ParentPage))
    m_Location = editor->GetEditedLocation();
  else
    m_Location = m_ContextValue >= 0 ? ::GetLocation(m_ContextValue) : nullptr;
  // Remembers the number the box is about to show; Apply compares the box with it to see whether
  // the user changed it.
  m_Maximum = m_Location ? m_Location->m_MaxICAOStations : 0;

  const int x = ScaleX(5);
  const int width = GetPageWidth() - ScaleX(25);
  int y = ScaleY(4);
  y += AddButton(host, kDefaultButton, kTextUseCurrentConditions, x, y, width, ScaleY(18));
  WCHAR maximum[16];
  swprintf(maximum, 16, u"%d", m_Maximum);
  y += AddEditRow(host, kMaximumLabel, kMaximumEdit, kTextStationsKept, maximum, y, 1);
  const int gap = ScaleX(4);
  // The last button takes what the division leaves over, so the row ends flush with the controls
  // above. For a width of 232 and a gap of 4 a third is 224 / 3 = 74, and the delete button gets
  // 232 - 2 * 78 = 76.
  const int third = (width - 2 * gap) / 3;
  int row = 0;
  row = std::max(row, AddButton(host, kAddButton, kTextNew, x, y, third, ScaleY(18)));
  row = std::max(row, AddButton(host, kShowButton, kTextShow, x + third + gap, y, third, ScaleY(18)));
  row = std::max(row, AddButton(host, kDeleteButton, kTextDelete, x + 2 * (third + gap), y,
                                width - 2 * (third + gap), ScaleY(18)));
  y += row;
  RECT client{};
  // The list takes the space left but never less than 60 scaled units. At 96 DPI, with a client
  // bottom of 300, it is 170 high when y is 120; when y is 260 only 30 would be left and it gets
  // 60.
  GetClientRect(host, &client);
  // The framework keeps a margin below the lowest control; the list leaves room for it.
  const int height = std::max((int)client.bottom - y - ScaleY(10), ScaleY(60));
  AddListView(host, kList, nullptr, 0, true, false, true, x, y, width, height, -1);
  FillStationList(0);
}

bool CStationListPage::Apply() {
  int maximum = m_Maximum;
  // Without a location the box counts as unchanged, so the code after the early return can use
  // m_Location without testing it.
  const EditNumber read =
      m_Location ? ReadEditInt(kMaximumEdit, &maximum, 0, kMaxLocationStations) : EditNumber::kUnchanged;
  if (read == EditNumber::kUnchanged) return true;
  // A location keeps at most so many stations (its load caps any more); a larger number, one
  // beyond an int among them, would have the station list cleared over billions of values.
  // Brought into the range and told, as the other pages tell theirs.
  if (read == EditNumber::kOutside) {
    const SharedString range =
        LoadLanguageString(kTextStationCountRange,
                           u"A location keeps 0 to 80 stations: the number was brought into that "
                           u"range.");
    (void)MessageBoxW(GetWindow(), range.GetText(), u"Nimbova", MB_OK);
  }
  m_Maximum = maximum;
  // Only a larger maximum asks: going from 5 to 10 does, going from 10 to 5 is stored at once.
  // Cancel keeps the listed stations but still stores the new number.
  if (maximum > m_Location->m_MaxICAOStations) {
    // More stations make the updater choose them afresh; the user may keep the listed ones.
    const SharedString question = LoadLanguageString(kTextKeepingMoreStations, u"Remove the stations listed now?");
    if (MessageBoxW(GetWindow(), question.GetText(), u"Nimbova", MB_OKCANCEL) == IDOK)
      m_Location->ClearICAOStations(true);
  }
  m_Location->m_MaxICAOStations = maximum;
  return true;
}

// Buttons are told apart by their window handle, not by the command id. PostShowCommand relies on
// this when it posts an id of 0.
bool CStationListPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  if (!from) return false;
  if (from == GetControl(kDefaultButton)) {
    SetDefaultStation();
  } else if (from == GetControl(kAddButton)) {
    AddStation();
  } else if (from == GetControl(kShowButton)) {
    ShowStation();
  } else if (from == GetControl(kDeleteButton)) {
    DeleteStation();
  } else {
    return false;
  }
  return true;
}

bool CStationListPage::OnNotify(HWND, NMHDR* header) {
  // A double tap on a row shows its station.
  if (!header || header->hwndFrom != GetControl(kList) || header->code != LVN_ITEMACTIVATE)
    return false;
  PostShowCommand();
  return true;
}

// The base class handles the key first; Enter on the list then counts as handled whatever it
// answered.
bool CStationListPage::OnEnterKey(HWND control, LPARAM lParam) {
  const bool handled = COptionsPage::OnEnterKey(control, lParam);
  if (!control || control != GetControl(kList)) return handled;
  PostShowCommand();
  return true;
}

// Poses as a click on the show button, which OnCommand turns into ShowStation. Posting instead of
// calling lets the list finish its own message before ShowStation disables the host and opens
// another page.
void CStationListPage::PostShowCommand() {
  PostMessageW(GetWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), (LPARAM)GetControl(kShowButton));
}

// Returns the parameter stored when the row was inserted: the station index for a station, a value
// with the kind bits set for the custom row, and -1 when nothing is selected or the item can't be
// read.
int CStationListPage::SelectedRowParameter() const {
  const int row = GetListSelection(kList);
  if (row < 0) return -1;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(GetControl(kList), LVM_GETITEMW, 0, (LPARAM)&item)) return -1;
  return (int)item.lParam;
}

// LVM_SETITEMTEXTW takes the row in wParam and reads only the subitem and text from the structure,
// so no mask is set. A null text clears the cell.
void CStationListPage::SetRowText(int row, int column, LPCWSTR text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<LPWSTR>(text ? text : u"");
  SendMessageW(GetControl(kList), LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

void CStationListPage::AddStationRow(int index, int) {
  const CStationRecord* station = m_Location->GetStation(index);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Appending at the current count keeps a station's row equal to its index as long as
  // FillStationList adds them in order from 0.
  item.iItem = (int)SendMessageW(GetControl(kList), LVM_GETITEMCOUNT, 0, 0);
  item.pszText = const_cast<LPWSTR>(u"");
  item.lParam = index;
  const int row = (int)SendMessageW(GetControl(kList), LVM_INSERTITEMW, 0, (LPARAM)&item);
  // A station without a code keeps its blank row; leaving the row out would shift the rows after
  // it away from their indexes.
  if (row < 0 || !station || !station->m_Code[0]) return;
  if (index == m_Location->m_ActiveStation) SetRowText(row, 1, u"Yes");
  SetRowText(row, 0, station->m_Code);
  WCHAR text[64];
  swprintf(text, 64, u"%3.2f", station->m_Latitude);
  SetRowText(row, 2, text);
  swprintf(text, 64, u"%3.2f", station->m_Longitude);
  SetRowText(row, 3, text);
  if (station->IsElevationKnown()) {
    CDistanceValue elevation;
    elevation.SetDisplayCap(0);
    (void)elevation.Set(station->m_Elevation, DISTANCE_METRES);
    (void)elevation.FormatVisibility(text, UnitSettings().m_ElevationUnits, -1, true, 64);
    SetRowText(row, 4, text);
  } else {
    SetRowText(row, 4, u"??");
  }
  // Stored in kilometres and shown in the user's unit with one decimal: 10 km read as 6.2 when the
  // unit is miles.
  if (station->IsDistanceKnown()) {
    CDistanceValue distance;
    (void)distance.Set(station->m_Distance, DISTANCE_KM);
    swprintf(text, 64, u"%2.1f", distance.Convert(UnitSettings().m_DistanceUnits));
    SetRowText(row, 5, text);
  } else {
    // Not computed: the station has no position to measure from.
    SetRowText(row, 5, u"??");
  }
  if (!station->m_Name.IsEmpty()) SetRowText(row, 6, station->m_Name.GetText());
}

// Columns are rebuilt along with the rows, because their widths depend on the conditions source. A
// selectRow outside the finished list, such as -1 or 0 in an empty one, selects nothing.
void CStationListPage::FillStationList(int selectRow) {
  HWND list = GetControl(kList);
  if (!list) return;
  ClearList(kList);
  // The remaining columns move down after each deletion, so column 0 is deleted until the message
  // fails. With seven columns the eighth try ends the loop; 32 is only an upper bound.
  for (int i = 0; i < 32 && SendMessageW(list, LVM_DELETECOLUMN, 0, 0); ++i) {
  }
  if (!m_Location) return;
  const int source = m_Location->m_CurrentConditionsSource;
  const int set = ColumnSet(source);
  for (int c = 0; c < kColumnCount; ++c)
    InsertListColumn(kList, c, ScaleX(kColumnWidths[set][c]), kColumnTitles[c]);
  EnableControl(kDefaultButton, set == 0);
  if (ListsStations(source)) {
    for (int i = 0; i < m_Location->GetStationCount(); ++i) AddStationRow(i, selectRow);
  }
  if (HasCustomRow(source)) {
    const int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = rows;
    item.pszText = const_cast<LPWSTR>(u"Custom");
    // The low 12 bits hold the row and the bits above them the kind. After five stations the
    // parameter is STATION_ROW_CUSTOM + 5, from which SetDefaultStation gets row 5 back to select
    // it again.
    item.lParam = rows + STATION_ROW_CUSTOM;
    const int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (row >= 0 && m_Location->m_ActiveStation == ACTIVE_STATION_OWN_RECORD)
      SetRowText(row, 1, u"Yes");
  }
  const int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  if (selectRow >= 0 && selectRow < rows) {
    SendMessageW(list, LVM_ENSUREVISIBLE, (WPARAM)selectRow, FALSE);
    SelectListItem(kList, selectRow);
  }
}

void CStationListPage::SetDefaultStation() {
  const int parameter = SelectedRowParameter();
  if (!m_Location || parameter < 0) return;
  // Kind 0 is a station, whose index is in the low 12 bits; the custom kind selects the own
  // record. A parameter of any other kind changes nothing.
  const int kind = (parameter & STATION_ROW_KIND_MASK) >> 12;
  if (kind == 0)
    m_Location->m_ActiveStation = parameter & 0xFFF;
  else if (kind == STATION_ROW_CUSTOM >> 12)
    m_Location->m_ActiveStation = ACTIVE_STATION_OWN_RECORD;
  else
    return;
  // Stored by the station's code while the location is listed; a location the editor has not
  // stored yet gets it with the rest when it is added.
  (void)StoreActiveStation(m_Location);
  // The chosen row stays selected: a station's row is its index, the custom row comes last.
  FillStationList(parameter & 0xFFF);
}

void CStationListPage::AddStation() {
  if (!m_Location) return;
  // A full list is given room for one more: with 5 stations and a maximum of 5 the maximum becomes
  // 6. Box and m_Maximum are changed together, so Apply sees no change and does not ask about
  // removing the stations.
  if (m_Location->GetStationCount() >= m_Location->m_MaxICAOStations) {
    m_Location->m_MaxICAOStations = m_Location->GetStationCount() + 1;
    m_Maximum = m_Location->m_MaxICAOStations;
    WCHAR text[16];
    swprintf(text, 16, u"%d", m_Maximum);
    SetControlText(kMaximumEdit, text);
  }
  // This page owns the new record, since the station page works on a bare pointer to it; it has to
  // live until OnStationApplied has dealt with it.
  m_NewStation = std::make_unique<CStationRecord>();
  m_NewStation->Reset();
  OpenStationInfo(m_NewStation.get());
  // Must come after OpenStationInfo, which clears the flag for the case of showing a listed
  // station.
  m_Adding = true;
}

void CStationListPage::ShowStation() {
  const int parameter = SelectedRowParameter();
  // The custom row has no station record to open, so any parameter with kind bits set is turned
  // away.
  if (!m_Location || parameter < 0 || (parameter & STATION_ROW_KIND_MASK) != 0) return;
  CStationRecord* station = m_Location->GetStation(parameter & 0xFFF);
  if (!station) return;
  // The list stays as it is while one of its stations is edited.
  EnableWindow(GetHost(), FALSE);
  OpenStationInfo(station);
}

void CStationListPage::OpenStationInfo(CStationRecord* station) {
  // Set before the page is pushed, because the station page fetches it in InitFromParent. If the
  // push fails, the host is enabled again here, as no OnStationApplied will follow.
  m_HandedStation = station;
  m_Adding = false;
  if (!PushSubPage(kTextStationsTitle, kTextStationTitle, kStationInfoPageType)) EnableWindow(GetHost(), TRUE);
}

void CStationListPage::OnStationApplied(CStationRecord* station) {
  // Comes before the early return, so that a station page closed without a station also gives the
  // list back to the user.
  EnableWindow(GetHost(), TRUE);
  if (!station || !m_Location) return;
  if (m_Adding) {
    m_Adding = false;
    // A new station without a code is dropped.
    if (!station->m_Code[0]) return;
    for (int i = 0; i < m_Location->GetStationCount(); ++i) {
      const CStationRecord* listed = m_Location->GetStation(i);
      // A code that is already listed is not added twice: the existing row is selected and the new
      // record, with whatever was typed for it, is left out.
      if (listed && wcscmp(listed->m_Code, station->m_Code) == 0) {
        FillStationList(i);
        return;
      }
    }
    // Distance and bearing go into the record before it is handed to AddICAOStation, so the
    // rebuilt list can show the distance. The index that call returns is the row to select.
    CalculateDistanceAndBearing(m_Location->m_Latitude, m_Location->m_Longitude,
                                station->m_Latitude, station->m_Longitude, &station->m_Distance,
                                &station->m_Bearing);
    FillStationList(m_Location->AddICAOStation(*station, true));
  } else {
    // The station page has edited the listed record itself, so rebuilding shows its new values.
    // The selection is read as an argument, before FillStationList clears the list, and the same
    // row is selected again.
    const int parameter = SelectedRowParameter();
    if (parameter >= 0 && (parameter & STATION_ROW_KIND_MASK) == 0)
      FillStationList(GetListSelection(kList));
  }
  const int row = GetListSelection(kList);
  if (row < 0) return;
  if (!station->m_Name.IsEmpty()) SetRowText(row, 6, station->m_Name.GetText());
  SetRowText(row, 0, station->m_Code);
  WCHAR text[64];
  swprintf(text, 64, u"%3.2f", station->m_Latitude);
  SetRowText(row, 2, text);
  swprintf(text, 64, u"%3.2f", station->m_Longitude);
  SetRowText(row, 3, text);
}

void CStationListPage::DeleteStation() {
  m_Adding = false;
  if (!m_Location) return;
  const int parameter = SelectedRowParameter();
  if (parameter >= 0 && (parameter & STATION_ROW_KIND_MASK) == 0) {
    if (const CStationRecord* station = m_Location->GetStation(parameter & 0xFFF)) {
      WCHAR code[5];
      // The copy keeps the code outside the record, which RemoveICAOStation is about to take out
      // of the list.
      wcscpy(code, station->m_Code);
      m_Location->RemoveICAOStation(code);
    }
  }
  // The slots the list no longer fills lose their station text and its weather records.
  const LPCWSTR key = m_Location->GetRegistryKey();
  CWeatherRecord cleared;
  WCHAR name[32];
  // Runs from the count after the removal up to the maximum: with 4 stations left and a maximum of
  // 6, slots 4 and 5 are cleared. Without this the removed station's last slot would keep its old
  // text in the registry.
  for (int i = m_Location->GetStationCount(); i < m_Location->m_MaxICAOStations; ++i) {
    StationValue(name, 32, i);
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
    (void)cleared.Save(key, i);
  }
  // Selects the first row again, or nothing when the list has become empty.
  FillStationList(0);
}
