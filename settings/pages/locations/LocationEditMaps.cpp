// The location editor's maps tab: the location's map images in a check-box list, added, edited
// on the map properties page, deleted, moved, viewed, exported and imported, and the set of
// satellite tiles around the location. A map lives under the key of its number, so every change
// of order gives maps new keys and drops the cached images of the numbers concerned.
//
// A location that is stored has its maps changed at once, each change over the maps stored now
// (another program may have added a map or changed one meanwhile), the map found by its address;
// the list then shows the maps as stored. A location not stored yet keeps its maps with the
// editor until Close stores them with it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapAddress.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/ProgramLauncher.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/listview.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/LocationFiles.h"
#include "settings/pages/FilePicker.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/pages/locations/PageTexts.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/maps/CachedImages.h"
#include "core/maps/MapUrlMacros.h"

namespace {

constexpr int kEditorTitle = kTextLocationTitle;
constexpr int kMapTitle = kTextMap;
constexpr int kAddressRefused = kTextMapAddressRefused;
constexpr int kPickerMenuBar = 30152;
constexpr int kFirstSatelliteZoom = 4;
constexpr int kSatelliteZooms = 10;
constexpr DWORD kSatelliteViewSettings = 16;
constexpr int kUrlMax = 1023;

constexpr int kColumnHeaders[] = {kTextOn, kTextType, kTextRadar, kTextTabAnimation, kTextMapAddress};
constexpr int kColumnWidths[] = {25, 30, 55, 65, 500};

void SetCell(HWND list, int row, int column, const std::u16string& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<LPWSTR>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

bool Checked(HWND list, int row) {
  return ((SendMessageW(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_STATEIMAGEMASK) &
           LVIS_STATEIMAGEMASK) >>
          12) == 2;
}

void SetChecked(HWND list, int row, bool checked) {
  LVITEMW state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

// The tile server is one of several picked at random: tiles are the same when their paths are.
std::u16string TilePath(const SharedString& address) {
  const std::u16string text = address.IsEmpty() ? u"" : address.GetText();
  const size_t scheme = text.find(u"://");
  const size_t path = text.find(u'/', scheme == std::u16string::npos ? 0 : scheme + 3);
  return path == std::u16string::npos ? text : text.substr(path);
}

LPCWSTR CodeOf(CWeatherForecast* location) {
  return location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText();
}

// The location written or read under the stand-in code of location files, and back.
class CStandInCode {
 public:
  explicit CStandInCode(CWeatherForecast* location)
      : m_Location(location), m_Code(CodeOf(location)), m_Index(location->m_Index) {
    m_Location->m_Index = NV_LOCATION_FILE_INDEX;
    m_Location->SetCityCode(NV_LOCATION_FILE_CODE);
  }
  ~CStandInCode() {
    m_Location->m_Index = m_Index;
    m_Location->SetCityCode(m_Code.c_str());
  }
  CStandInCode(const CStandInCode&) = delete;
  CStandInCode& operator=(const CStandInCode&) = delete;

 private:
  CWeatherForecast* m_Location;
  std::u16string m_Code;
  int m_Index;
};

// A column at least as wide as its header's text with the header's margins, so a short column
// ("Type") shows its whole title in the list's font.
int ColumnWidth(HWND list, const std::u16string& header, int minimum) {
  HDC dc = GetDC(list);
  if (!dc) return minimum;
  HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageW(list, WM_GETFONT, 0, 0));
  SIZE size{};
  GetTextExtentPoint32W(dc, header.c_str(), (int)header.size(), &size);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  return std::max(minimum, (int)size.cx + ScaleX(10));
}

}  // namespace

void CLocationEditPage::CreateMapsTab(HWND host) {
  RECT client{};
  GetClientRect(host, &client);
  const int width = GetPageWidth() - ScaleX(25);
  const int half = width / 2;
  const int buttonHeight = ScaleY(20);
  const int buttonsTop =
      std::max((int)client.bottom - 3 * (buttonHeight + ScaleY(2)) - ScaleY(4), ScaleY(60));
  AddListView(host, kMapList, nullptr, 0, true, true, true, ScaleX(5), ScaleY(4), width,
              buttonsTop - ScaleY(8), ScaleX(kColumnWidths[0]));
  if (HWND list = GetControl(kMapList)) {
    LVCOLUMNW first{};
    first.mask = LVCF_TEXT;
    const std::u16string header = LocationPageText(kColumnHeaders[0]);
    first.pszText = const_cast<LPWSTR>(header.c_str());
    SendMessageW(list, LVM_SETCOLUMNW, 0, (LPARAM)&first);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, ColumnWidth(list, header, ScaleX(kColumnWidths[0])));
    for (int column = 1; column < 5; ++column) {
      const std::u16string title = LocationPageText(kColumnHeaders[column]);
      InsertListColumn(kMapList, column, ColumnWidth(list, title, ScaleX(kColumnWidths[column])), title.c_str());
    }
  }
  static const int kLeft[] = {kMapNew, kMapDelete, kMapEdit};
  static const int kLeftTexts[] = {kTextNewMap, kTextDelete, kTextEditMap};
  static const int kRight[] = {kMapUp, kMapDown, kMapView};
  static const int kRightTexts[] = {kTextUp, kTextDown, kTextView};
  for (int i = 0; i < 3; ++i) {
    const int y = buttonsTop + i * (buttonHeight + ScaleY(2));
    (void)AddButton(host, kLeft[i], kLeftTexts[i], ScaleX(5), y, half - ScaleX(2), buttonHeight);
    (void)AddButton(host, kRight[i], kRightTexts[i], ScaleX(5) + half, y, half - ScaleX(2),
                    buttonHeight);
  }
}

void CLocationEditPage::SetMapRow(int row, CMapImage* map, bool insert) {
  HWND list = GetControl(kMapList);
  if (!list || !map) return;
  if (insert) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<LPWSTR>(u"");
    item.lParam = row;
    (void)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
  }
  SetChecked(list, row, map->IsEnabledWithURL());
  SetCell(list, row, 1,
          map->m_StaticImage ? LocationPageText(kTextStaticShort, u"S") : LocationPageText(kTextDynamicShort, u"D"));
  SetCell(list, row, 2,
          map->GetDisplayRadarImage() ? LocationPageText(kTextEnable, u"Enable")
                                   : LocationPageText(kTextDisable, u"Disable"));
  std::u16string animation = LocationPageText(kTextDisable, u"Disable");
  if (map->m_Animate) {
    WCHAR text[160];
    swprintf(text, 160, u"%s x%d", LocationPageText(kTextEnable, u"Enable").c_str(),
             map->m_AnimateTotalImages);
    animation = text;
  }
  SetCell(list, row, 3, animation);
  std::u16string url = map->m_URL.IsEmpty() ? u"" : map->m_URL.GetText();
  if (url.size() > kUrlMax) url.resize(kUrlMax);
  SetCell(list, row, 4, url);
}

bool CLocationEditPage::StoredAtOnce() const {
  if (!m_Location || IsNewLocation() || m_Location->m_CityCode.IsEmpty()) return false;
  const LPCWSTR code = m_Location->m_CityCode.GetText();
  return IsSameCityCodeText(code, m_InitialCode.c_str()) && FindStoredCityCode(code) >= 0;
}

void CLocationEditPage::KeepMapKeys() {
  if (!m_Location) return;
  if (StoredAtOnce()) {
    m_Location->UpdateMapRegistryKeys();
    return;
  }
  for (int i = 0; i < m_Location->GetMapCount(); ++i)
    if (CMapImage* map = m_Location->GetMap(i)) map->SetKeyPath(nullptr);
}

void CLocationEditPage::FillMapList(int rowToSelect) {
  ClearList(kMapList);
  if (!m_Location) return;
  for (int i = 0; i < m_Location->GetMapCount(); ++i) {
    CMapImage* map = m_Location->GetMap(i);
    if (!map) continue;
    // A map that waits for Close is shown as the editor holds it.
    if (map->GetKeyPath()[0]) (void)map->LoadURLAndEnable();
    SetMapRow(i, map, true);
  }
  SelectListItem(kMapList, rowToSelect < 0 ? 0 : rowToSelect);
}

int CLocationEditPage::SelectedMap() const {
  const int row = GetListSelection(kMapList);
  return m_Location && row >= 0 && row < m_Location->GetMapCount() ? row : -1;
}

void CLocationEditPage::ApplyMapCheck(int row) {
  HWND list = GetControl(kMapList);
  CMapImage* map = m_Location && list ? m_Location->GetMap(row) : nullptr;
  if (!map) return;
  const CMapValues before = CMapValues::Of(*map);
  map->m_Enable = Checked(list, row);
  if (StoredAtOnce()) (void)StoreMapChanges(*map, before, u"CLocationEditPage::ApplyMapCheck");
}

bool CLocationEditPage::EditMapsNow(LPCWSTR what,
                                    const std::function<bool(CStoredMapsEdit&)>& edit) {
  // The maps in memory are made again from what is stored: no pointer into them is kept.
  m_MapBeingEdited = nullptr;
  const bool kept = EditStoredMaps(m_Location, what, edit);
  KeepMapKeys();
  return kept;
}

int CLocationEditPage::StoredNumberOf(const CStoredMapsEdit& maps, int row) const {
  CMapImage* map = m_Location ? m_Location->GetMap(row) : nullptr;
  if (!map) return -1;
  // A map without an address is known by its number alone, while that number has none either.
  if (map->m_URL.IsEmpty())
    return row < (int)maps.Maps().size() && maps.Maps()[(size_t)row].url.empty() ? row : -1;
  return maps.Find(map->m_URL.GetText(), row);
}

void CLocationEditPage::OnMapListTap(int row, POINT at) {
  HWND list = GetControl(kMapList);
  if (!list || !m_Location || !m_Location->GetMap(row)) return;
  RECT item{};
  item.left = LVIR_BOUNDS;
  (void)SendMessageW(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&item);
  // Only a tap on the check box turns it over.
  if (at.x < (item.bottom - item.top) + 2) {
    SetChecked(list, row, !Checked(list, row));
    ApplyMapCheck(row);
  }
  SelectListItem(kMapList, row);
}

bool CLocationEditPage::OnNotify(HWND window, NMHDR* header) {
  if (!header || window != GetControl(kMapList) || header->code != NM_CLICK) return false;
  const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  OnMapListTap(click->iItem, click->ptAction);
  return true;
}

bool CLocationEditPage::OnEnterKey(HWND control, LPARAM lParam) {
  HWND list = GetControl(kMapList);
  if (control != list) return COptionsPage::OnEnterKey(control, lParam);
  const int row = SelectedMap();
  if (row < 0) return COptionsPage::OnEnterKey(control, lParam);
  // Enter turns the row's check over; whether the framework did it already is read back.
  const bool before = Checked(list, row);
  (void)COptionsPage::OnEnterKey(control, lParam);
  if (Checked(list, row) == before) SetChecked(list, row, !before);
  ApplyMapCheck(row);
  return true;
}

void CLocationEditPage::OnMapCommand(int command) {
  switch (command) {
    case kCommandMapNew:
      OpenMapPage(true);
      break;
    case kCommandMapEdit:
      OpenMapPage(false);
      break;
    case kCommandMapDelete:
      if (AskOkCancel(GetWindow(), kTextDeleteMapQuestion)) DeleteMap();
      break;
    case kCommandMapUp:
    case kCommandMapDown:
      MoveMap(command == kCommandMapUp);
      break;
    case kCommandMapView:
      ViewMap();
      break;
    case kCommandSatelliteMaps:
      AddSatelliteMaps();
      break;
    case kCommandMapExport:
      PickMapExportFile();
      break;
    case kCommandMapImport:
      PickMapImportFile();
      break;
    default:
      break;
  }
}

void CLocationEditPage::OpenMapPage(bool adding) {
  if (!m_Location) return;
  const int selected = SelectedMap();
  if (!adding && selected < 0) return;
  m_MapBeingEdited = nullptr;
  m_NewMap.reset();
  if (GetHost()) EnableWindow(GetHost(), FALSE);
  KeepMapKeys();
  if (adding) {
    m_NewMap = std::make_unique<CMapImage>();
    m_NewMap->SetRegistryKey(m_Location, m_Location->GetMapCount());
    // Kept with the editor until the page closes: no key, so the map page stores nothing; then
    // appended after the maps stored by then, or kept until the location is stored.
    m_NewMap->SetKeyPath(nullptr);
    m_NewMap->m_Enable = true;
    m_MapBeingEdited = m_NewMap.get();
  } else {
    m_MapBeingEdited = m_Location->GetMap(selected);
  }
  if (!OpenSubPage(GetWindow(), kEditorTitle, kMapTitle, kMapPageType)) OnRefreshPage(0);
}

void CLocationEditPage::OnRefreshPage(int) {
  if (GetHost()) EnableWindow(GetHost(), TRUE);
  if (!m_Location || !m_MapBeingEdited) return;
  if (m_NewMap) {
    std::unique_ptr<CMapImage> map = std::move(m_NewMap);
    m_MapBeingEdited = nullptr;
    // A new map left without an address is not kept.
    if (map->m_URL.IsEmpty()) return;
    if (StoredAtOnce()) {
      (void)EditMapsNow(u"CLocationEditPage::AddMap",
                        [&](CStoredMapsEdit& maps) { return maps.Append(map.get()); });
    } else {
      (void)m_Location->AddMap(std::move(map));
      KeepMapKeys();
    }
    FillMapList(m_Location->GetMapCount() - 1);
    return;
  }
  // The map page stored what the person changed there; the list shows the maps as stored.
  const int row = SelectedMap();
  m_MapBeingEdited = nullptr;
  if (StoredAtOnce()) {
    m_Location->ReloadStoredMaps();
    KeepMapKeys();
    FillMapList(std::min(row, m_Location->GetMapCount() - 1));
    return;
  }
  if (row >= 0) SetMapRow(row, m_Location->GetMap(row), false);
  SelectListItem(kMapList, row);
}

void CLocationEditPage::DeleteMap() {
  const int removed = SelectedMap();
  if (removed >= 0 && StoredAtOnce()) {
    // The map as stored now, found by its address; the maps after it move up one number.
    int from = -1;
    int count = 0;
    (void)EditMapsNow(u"CLocationEditPage::DeleteMap", [&](CStoredMapsEdit& maps) {
      from = StoredNumberOf(maps, removed);
      count = (int)maps.Maps().size();
      return from >= 0 && maps.Remove(from);
    });
    for (int i = std::max(from, 0); from >= 0 && i < count; ++i)
      DeleteCachedImages(CodeOf(m_Location), i);
  } else if (removed >= 0) {
    // Freed here: the editor holds the maps of a location not stored yet.
    const std::unique_ptr<CMapImage> map = m_Location->RemoveMap(removed);
    KeepMapKeys();
  }
  // The list is not read again here: the loaded list's numbers may name other locations by now,
  // and what the person changed in the editor stays until Close stores or refuses it.
  if (removed < 0) {
    TellUserTitled(GetWindow(), kTextChooseEntryFirst, kTextNothingChosen, MB_OK);
    return;
  }
  FillMapList(std::max(removed - 1, 0));
}

void CLocationEditPage::MoveMap(bool up) {
  const int row = SelectedMap();
  const int other = up ? row - 1 : row + 1;
  if (row < 0 || other < 0 || other >= m_Location->GetMapCount()) return;
  if (!StoredAtOnce()) {
    (void)m_Location->SwapMaps(row, other);
    KeepMapKeys();
    FillMapList(other);
    return;
  }
  // The two maps as stored now, found by their addresses, exchange their numbers.
  int a = -1;
  int b = -1;
  (void)EditMapsNow(u"CLocationEditPage::MoveMap", [&](CStoredMapsEdit& maps) {
    a = StoredNumberOf(maps, row);
    b = StoredNumberOf(maps, other);
    return a >= 0 && b >= 0 && maps.Swap(a, b);
  });
  if (a >= 0 && b >= 0) {
    DeleteCachedImages(CodeOf(m_Location), a);
    DeleteCachedImages(CodeOf(m_Location), b);
  }
  FillMapList(std::min(b >= 0 ? b : other, m_Location->GetMapCount() - 1));
}

void CLocationEditPage::ViewMap() {
  const int row = SelectedMap();
  CMapImage* map = row >= 0 ? m_Location->GetMap(row) : nullptr;
  if (!map || map->m_URL.IsEmpty()) return;
  SYSTEMTIME local{};
  m_Location->GetLocalTime(&local);
  WCHAR address[2048];
  if (!ExpandURLMacros(map, map->m_URL.GetText(), local, address, 2048))
    wcsncpy(address, map->m_URL.GetText(), 2047);
  address[2047] = 0;
  // The address may have come from a settings or location file: the browser is given web and
  // file-transfer addresses only.
  if (!IsMapAddressAllowed(address, u"ViewMap")) {
    TellUserTitled(GetWindow(), kAddressRefused, kMapTitle, MB_OK | MB_ICONSTOP);
    return;
  }
  (void)OpenUrl(address);
}

void CLocationEditPage::AddSatelliteMaps() {
  if (!m_Location || !m_Location->HasPosition()) return;
  WCHAR cookie[RANDOM_COOKIE_LENGTH + 1];
  MakeRandomCookie(cookie);
  const double longitudeEast = -m_Location->m_Longitude;
  // The set is there already when one of its tiles is.
  for (int i = 0; i < m_Location->GetMapCount(); ++i) {
    CMapImage* map = m_Location->GetMap(i);
    if (!map || map->m_URL.IsEmpty()) continue;
    for (int zoom = kFirstSatelliteZoom; zoom < kFirstSatelliteZoom + kSatelliteZooms; ++zoom) {
      SharedString address;
      double west = 0, south = 0, east = 0, north = 0;
      if (BuildSatelliteTileURL(nullptr, address, cookie, longitudeEast, m_Location->m_Latitude,
                                zoom, &west, &south, &east, &north) &&
          TilePath(address) == TilePath(map->m_URL))
        return;
    }
  }
  // Only the levels the tile service has become maps: a map without an address is no map.
  std::vector<std::unique_ptr<CMapImage>> tiles;
  for (int zoom = kFirstSatelliteZoom; zoom < kFirstSatelliteZoom + kSatelliteZooms; ++zoom) {
    SharedString address;
    double west = 0, south = 0, east = 0, north = 0;
    if (!BuildSatelliteTileURL(nullptr, address, cookie, longitudeEast, m_Location->m_Latitude,
                               zoom, &west, &south, &east, &north))
      continue;
    auto map = std::make_unique<CMapImage>();
    map->m_URL.Set(address.GetText());
    map->m_Animate = false;
    map->SetDisplayRadarImage(false);
    map->m_Enable = true;
    map->SetStaticImage(true);
    map->m_Calibration[0] = {0, 255, south, -west};
    map->m_Calibration[1] = {255, 0, north, -east};
    tiles.push_back(std::move(map));
  }
  if (!StoredAtOnce()) {
    // A location that waits for Close stores its views and maps with it.
    for (auto& tile : tiles)
      if (!m_Location->AddMap(std::move(tile))) break;
    KeepMapKeys();
    m_Location->m_ViewSettings = kSatelliteViewSettings;
    FillMapList(0);
    return;
  }
  (void)EditMapsNow(u"AddSatelliteMaps", [&](CStoredMapsEdit& maps) {
    for (auto& tile : tiles)
      if (!maps.Append(tile.get())) return false;
    return true;
  });
  // The views become the satellite view's alone; Close has nothing of them left to store.
  if (SetStoredViewBits(m_Location, ~DWORD{0}, kSatelliteViewSettings))
    m_OpenedViewSettings = kSatelliteViewSettings;
  FillMapList(0);
}

bool CLocationEditPage::ExportMapTo(LPCWSTR path) {
  const int row = SelectedMap();
  CMapImage* map = row >= 0 ? m_Location->GetMap(row) : nullptr;
  if (!map || !path) return false;
  bool written = false;
  {
    CSettingsFile file(path, CSettingsFile::kWrite);
    {
      CStandInCode standIn(m_Location);
      map->SetRegistryKey(m_Location, 0);
      (void)map->SaveToFile(file);
    }
    map->SetRegistryKey(m_Location, row);
    KeepMapKeys();
    // Written whole or not at all: an older file of the name is no sign of this one.
    written = file.Close();
  }
  if (!written) {
    TellUserTitled(GetWindow(), kTextFileNotReadOrWritten, kTextExportTitle, MB_OK, path);
    return false;
  }
  TellUserTitled(GetWindow(), kTextSettingsSaved, kTextExportTitle, MB_OK, path);
  return true;
}

bool CLocationEditPage::ImportMapFrom(LPCWSTR path) {
  if (!m_Location || !path) return false;
  auto map = std::make_unique<CMapImage>();
  {
    CSettingsFile file(path, CSettingsFile::kRead);
    CStandInCode standIn(m_Location);
    map->SetRegistryKey(m_Location, 0);
    (void)map->LoadURLAndEnable(&file);
    (void)map->LoadCropSettings(&file);
    (void)map->LoadDisplaySettings(&file);
  }
  // A file without a map of an address adds nothing.
  const bool imported = !map->m_URL.IsEmpty();
  if (imported && StoredAtOnce()) {
    (void)EditMapsNow(u"CLocationEditPage::ImportMap",
                      [&](CStoredMapsEdit& maps) { return maps.Append(map.get()); });
  } else if (imported) {
    (void)m_Location->AddMap(std::move(map));
    KeepMapKeys();
  }
  if (imported)
    TellUserTitled(GetWindow(), kTextLocationAdded, kTextImportTitle, MB_OK);
  else
    TellUserTitled(GetWindow(), kTextNothingImported, kTextImportTitle, MB_OK);
  FillMapList(m_Location->GetMapCount() - 1);
  return imported;
}

void CLocationEditPage::PickMapExportFile() {
  if (SelectedMap() < 0) return;
  CFilePicker picker(PICKER_SAVE_FILE, kPickerMenuBar, u"View Filename");
  picker.SetFileType(u"nvi", u"Nimbova Location",
                     CodeOf(m_Location)[0] ? m_Location->m_CityName.GetText() : u"");
  std::u16string path;
  if (!picker.Show(GetWindow(), &path)) return;
  (void)ExportMapTo(path.c_str());
}

void CLocationEditPage::PickMapImportFile() {
  if (!m_Location) return;
  CFilePicker picker(PICKER_LOAD_FILE, kPickerMenuBar, u"View Filename");
  picker.SetFileType(u"nvi", u"Nimbova Location", u"nvsettings");
  std::u16string path;
  if (!picker.Show(GetWindow(), &path)) {
    TellUserTitled(GetWindow(), kTextNothingImported, kTextImportTitle, MB_OK | MB_ICONSTOP);
    return;
  }
  (void)ImportMapFrom(path.c_str());
}
