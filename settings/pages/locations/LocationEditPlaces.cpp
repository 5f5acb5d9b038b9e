// The location editor's place tab: the country and place lists of the place archive, the custom
// code, and the reactions of the code, name and position boxes.
#include <cmath>
#include <cstdio>

#include "core/base/ProgramEnvironment.h"
#include "core/base/StoredValues.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/settings/UnitSettings.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/units/DistanceValue.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/edit.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/locations/PlaceSearch.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "settings/pages/locations/PageTexts.h"
#include "core/locations/PositionTemplates.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/places/PlaceDatabase.h"

namespace {

// The current-conditions source that the alerts template feeds, and that template.
constexpr int kAlertsSource = 4;
constexpr char16_t kAlertsTemplate[] = u"CorvaneAlerts.cwf";
constexpr float kUnknownElevation = -1000.0f;
// Indexes of the location's custom template texts.
constexpr int kCurrentFile = 0;
constexpr int kCurrentCode = 1;
constexpr int kForecastCode = 3;

// Looks for the marks anywhere in the text, so a name typed around a left-over mark still counts
// as a placeholder. Empty text does not, which is why callers test for it separately.
bool IsPlaceholderName(const std::u16string& name) {
  return Contains(name.c_str(), NEW_LOCATION_CODE) || Contains(name.c_str(), u"<ZIP code>") ||
         Contains(name.c_str(), u"<LocID>");
}

bool ReadsAsNumber(const std::u16string& code) {
  // A number of any size: a code of digits is a ZIP code, whatever its length.
  long long number = 0;
  // Only kNone means that the code is no number. Every other outcome of the scan counts as one,
  // and the scanned value itself is not used.
  return ScanWholeNumber(code.c_str(), INT_MIN, INT_MAX, &number) != WholeNumber::kNone;
}

// Gives an empty string without calling GetText, so callers can compare and copy the result
// without testing for an empty text first.
std::u16string Text(const SharedString& text) { return text.IsEmpty() ? u"" : text.GetText(); }

}  // namespace

// Rebuilds the list from the place archive and looks for m_Country by exact spelling. Without a
// match m_CountryRow stays -1 and no row is selected.
void CLocationEditPage::FillCountryList() {
  ClearCombo(kCountry);
  m_CountryRow = -1;
  const std::vector<std::u16string> countries = ListPlaceCountries();
  for (const std::u16string& country : countries) {
    const int row = AddComboItem(kCountry, country.c_str(), nullptr);
    if (country == m_Country) m_CountryRow = row;
  }
  if (m_CountryRow >= 0) SetComboSel(kCountry, m_CountryRow);
}

// Each row carries the place's code as its item data, which TakePlace reads back. m_PlaceRow is
// set only when the current code is in the list and is not cleared otherwise, so the callers reset
// it themselves: SetupPlaceSelection before the call, OnCountryChosen after it.
bool CLocationEditPage::FillPlaceList() {
  ClearCombo(kPlace);
  std::vector<CPlaceListEntry> places;
  const bool found = ListCountryPlaces(m_Country.c_str(), &places);
  for (const CPlaceListEntry& place : places) {
    const int row = AddComboItem(kPlace, place.name.c_str(), place.code.c_str());
    if (!m_Code.empty() && place.code == m_Code) {
      m_PlaceRow = row;
      SetComboSel(kPlace, row);
      // The archive's name is remembered as the picked one, so that TakePlace can tell a name that
      // came from the list from one the person typed.
      if (m_PickedName.empty()) m_PickedName = place.name;
    }
  }
  return found;
}

// Finds the current code in the lists: first the row of its country, then the place within that
// country. A code found in neither turns the page to a custom code.
void CLocationEditPage::SetupPlaceSelection(bool atCreation) {
  m_PlaceRow = -1;
  if (!m_Code.empty()) {
    const std::u16string country = UpperCase(m_Country);
    for (int row = 0; row < GetComboCount(kCountry); ++row) {
      WCHAR text[1024] = {};
      GetComboItemText(kCountry, row, text, 1024);
      // Case is ignored here, and the list's own spelling then replaces m_Country, because the
      // place list and the later lookup by code are asked with that text.
      if (UpperCase(std::u16string(text)) != country) continue;
      m_CountryRow = row;
      m_Country = text;
      (void)FillPlaceList();
      break;
    }
    // Reached with m_PlaceRow at -1 both when the country is not listed and when its places lack
    // the code. The new location's placeholder is left out, since it is not a code anyone entered.
    if (m_PlaceRow < 0 && !Contains(m_Code.c_str(), NEW_LOCATION_CODE)) {
      m_CustomCode = 1;
      SetCheck(kCustomCode, true);
    }
  }
  // TakePlace gets false here, so only code, name and country are taken. The position, elevation
  // and time zone the location already holds stay as they are.
  if (m_CustomCode == 0 && m_CountryRow >= 0) {
    SetComboSel(kCountry, m_CountryRow);
    if (m_PlaceRow >= 0) {
      (void)TakePlace(false);
      SetComboSel(kPlace, m_PlaceRow);
    }
  }
  // TakeNearestPlace also comes through here, with false. It must not reach the end, where
  // m_InitialCode is set: FindTypedPlace judges by that code whether the location is new, and a
  // code found later would make it look like an existing one.
  if (!atCreation) return;
  if (m_Location) {
    for (int i = 0; i < m_Location->GetMapCount(); ++i) {
      CMapImage* map = m_Location->GetMap(i);
      if (!map) continue;
      (void)map->LoadURLAndEnable();
      // Crop settings not stored read as their defaults; nothing is written by a look.
      (void)map->LoadCropSettings();
      (void)map->LoadDisplaySettings();
    }
  }
  m_InitialCode = m_Code;
}

void CLocationEditPage::OnCountryChosen() {
  const int selection = GetComboSel(kCountry);
  // Choosing the same row again does nothing, so the place list and its selection are not rebuilt
  // needlessly.
  if (selection < 0 || selection == m_CountryRow) return;
  m_CountryRow = selection;
  m_Country = GetComboSelText(kCountry);
  (void)FillPlaceList();
  // Reset after the fill, because FillPlaceList may have set the row when the current code lies in
  // the chosen country. With -1, OnPlaceChosen treats the next choice of any row as a change.
  m_PlaceRow = -1;
}

void CLocationEditPage::OnPlaceChosen() {
  const int selection = GetComboSel(kPlace);
  if (selection < 0 || selection == m_PlaceRow) return;
  // Must be set before TakePlace, which takes its code and name from this row and not from the
  // combo's selection.
  m_PlaceRow = selection;
  (void)TakePlace(true);
  if (m_Location) m_Location->SaveTimezoneTimeStamp(true);
}

// Works from m_PlaceRow and carries the place to three holders: the page's members, its boxes and
// the location object. Without a location the page is still updated and the result is true.
bool CLocationEditPage::TakePlace(bool lookUp) {
  if (m_PlaceRow < 0 || m_PlaceRow >= GetComboCount(kPlace)) return false;
  m_Code = GetComboItemData(kPlace, m_PlaceRow);
  // The box is written before UpdateCodeControls runs, because that method reads the code back
  // from the box and would otherwise put the old one into m_Code.
  SetControlText(kCode, m_Code.c_str());
  UpdateCodeControls();
  WCHAR text[1024] = {};
  GetComboItemText(kPlace, m_PlaceRow, text, 1024);
  const std::u16string placeName = text;
  // A name the user typed is kept; a placeholder or the previous pick's name is replaced.
  const std::u16string shown = GetControlText(kName);
  // If the last pick was Springfield and the box still says so, picking Salem changes it to Salem.
  // If the box says Home, it stays and Home becomes the location's name, although the code is
  // Salem's.
  if ((shown.empty() || Contains(shown.c_str(), NEW_LOCATION_CODE) || shown == m_PickedName) &&
      shown != placeName) {
    SetName(placeName);
    m_PickedName = placeName;
  } else {
    m_Name = shown;
  }
  CWeatherForecast* location = m_Location;
  if (!location) return true;
  if (Text(location->m_CityCode) != m_Code) {
    location->SetCustomTemplate(kCurrentCode, u"");
    location->SetCustomTemplate(kForecastCode, u"");
  }
  location->SetCityCode(m_Code.c_str());
  location->SetCityName(m_Name.c_str());
  location->SetCityCountry(m_Country.c_str());
  if (!lookUp) return true;
  // The details of the place are those of its code (two places may share a name).
  CPlaceMatch match;
  if (LookupLocationInDatabase(m_Country.c_str(), m_Code.c_str(), &match)) {
    ShowElevation((float)match.elevation);
    ShowPosition(match.latitude, match.longitude);
    location->m_Latitude = match.latitude;
    location->m_Longitude = match.longitude;
    location->m_Timezone = match.offset;
    location->SetTimeZoneId(match.timeZoneId);
    location->m_Elevation = (float)match.elevation;
    // Only an id of 0 or more can be chosen in the list; m_TimeZoneId changes together with the
    // list so that the two agree.
    if (match.timeZoneId >= 0) {
      m_TimeZoneId = match.timeZoneId;
      FillTimeZoneList(match.timeZoneId);
    }
  }
  // Needs the new m_Code. It runs before the position templates, so those work on a location whose
  // alerts source is already decided.
  CheckDefaultAlertTemplate();
  // A place with a position gets real weather as any location made from a position does.
  if (location->HasPosition() && UsePositionTemplates(location)) ShowSources();
  return true;
}

// Tries the cheapest answer first: a name typed without a valid code is sought in the place list,
// then turned into a custom code, and only then is the web asked. kNotAsked also covers cases
// where nothing needs asking, such as an existing location or a valid code.
CLocationEditPage::TypedPlace CLocationEditPage::FindTypedPlace() {
  const bool isNew = m_InitialCode.empty() || Contains(m_InitialCode.c_str(), NEW_LOCATION_CODE);
  if (!isNew || !m_Location) return TypedPlace::kNotAsked;
  const std::u16string typedName = TrimmedWhiteSpace(GetControlText(kName));
  const bool byName = !IsCodeValid();
  if (byName) {
    // A name typed without a place picked names the place asked for: the place list first.
    if (typedName.empty() || IsPlaceholderName(typedName)) return TypedPlace::kNotAsked;
    CPlaceMatch place;
    if (FindPlaceByName(typedName.c_str(), &place)) {
      TakeListedPlace(place);
      return TypedPlace::kFound;
    }
    // Not listed: the name becomes the code the service and the updater ask for.
    m_Code = typedName.substr(0, 1023);
    // A name that cannot serve as a code ends the search before the location or the code box
    // receives it.
    if (!IsSafeLocationCode(m_Code.c_str())) return TypedPlace::kNotFound;
    m_CustomCode = 1;
    m_Location->SetCityCode(m_Code.c_str());
    SetControlText(kCode, m_Code.c_str());
    // A typed position says where the place is: nothing to ask.
    if (m_Automatic == 0) return TypedPlace::kNotAsked;
  } else {
    // A code picked from the place list is known; a custom code is the person's own and is
    // never looked up.
    return TypedPlace::kNotAsked;
  }
  CPlaceMatch listed;
  if (LookupLocationInDatabase(u"", m_Code.c_str(), &listed)) return TypedPlace::kNotAsked;
  // The service names the place asked for by name; a name typed beside a custom code stays.
  m_Location->SetCityName(byName || typedName.empty() ? NEW_LOCATION_CODE : typedName.c_str());
  // Clears a placeholder country, so that the mark does not go into the web lookup as if it were a
  // country's name.
  if (Contains(Text(m_Location->m_CityCountry).c_str(), NEW_LOCATION_CODE))
    m_Location->SetCityCountry(u"");
  switch (FindLocationOnTheWeb(m_Location, StartPlaceLookUpRun())) {
    case WebPlaceLookup::kNotFound:
      return TypedPlace::kNotFound;
    case WebPlaceLookup::kUnreachable:
      LogMessage(u"FindTypedPlace - the place service could not be asked for %s", m_Code.c_str());
      // The name was replaced by the placeholder for the request. An unanswered request puts the
      // typed name back, so that the person's text is not lost.
      m_Location->SetCityName(typedName.empty() ? NEW_LOCATION_CODE : typedName.c_str());
      return TypedPlace::kUnreachable;
    case WebPlaceLookup::kFound:
      break;
  }
  // A service that gave no name leaves the name the user typed.
  if (IsPlaceholderName(Text(m_Location->m_CityName)) && !typedName.empty() &&
      !IsPlaceholderName(typedName))
    m_Location->SetCityName(typedName.c_str());
  // The web lookup fills the location object, so here the data runs from the location to the page,
  // the reverse of TakeListedPlace.
  SetName(Text(m_Location->m_CityName));
  m_Country = Text(m_Location->m_CityCountry);
  ShowPosition(m_Location->m_Latitude, m_Location->m_Longitude);
  ShowElevation(m_Location->m_Elevation);
  m_TimeZoneId = m_Location->m_TimeZoneID;
  FillTimeZoneList(m_TimeZoneId);
  ShowSources();
  return TypedPlace::kFound;
}

// Does the work of TakePlace with lookup from a match already in hand, so no row of the country or
// place list has to be selected. It uses m_Location without a test; FindTypedPlace has made sure
// that there is one.
void CLocationEditPage::TakeListedPlace(const CPlaceMatch& place) {
  m_Code = Text(place.code);
  SetControlText(kCode, m_Code.c_str());
  SetName(Text(place.name));
  m_PickedName = m_Name;
  m_Country = Text(place.country);
  // Cleared before CheckDefaultAlertTemplate is called: a code of digits counts there only as a
  // custom code, so a listed place gets the alerts template only through a code beginning with US.
  m_CustomCode = 0;
  SetCheck(kCustomCode, false);
  CWeatherForecast* location = m_Location;
  location->SetCityCode(m_Code.c_str());
  location->SetCityName(m_Name.c_str());
  location->SetCityCountry(m_Country.c_str());
  location->m_Latitude = place.latitude;
  location->m_Longitude = place.longitude;
  location->m_Elevation = (float)place.elevation;
  location->m_Timezone = place.offset;
  location->SetTimeZoneId(place.timeZoneId);
  ShowPosition(place.latitude, place.longitude);
  ShowElevation((float)place.elevation);
  if (place.timeZoneId >= 0) {
    m_TimeZoneId = place.timeZoneId;
    FillTimeZoneList(place.timeZoneId);
  }
  CheckDefaultAlertTemplate();
  if (location->HasPosition() && UsePositionTemplates(location)) ShowSources();
}

// Acts for two kinds of code: a custom code that reads as a number, such as 10001, and any code
// that starts with a capital US and goes on, such as USNY0996. US alone is too short. Other codes
// leave the sources untouched.
void CLocationEditPage::CheckDefaultAlertTemplate() {
  const bool numeric = m_CustomCode == 1 && ReadsAsNumber(m_Code);
  const bool american = m_Code.size() > 2 && m_Code.compare(0, 2, u"US") == 0;
  if (!(numeric || american) || !m_Location) return;
  SharedString path;
  path.Format(u"%s\\templates\\%s",
              DataPaths().m_InstallPath.IsEmpty() ? u"" : DataPaths().m_InstallPath.GetText(),
              kAlertsTemplate);
  m_Location->SetCustomTemplate(kCurrentFile, path.GetText());
  m_Location->SetCustomTemplate(kCurrentCode, m_Code.c_str());
  m_Location->m_CurrentConditionsSource = kAlertsSource;
  SetComboSel(kCurrentSource, kAlertsSource);
}

void CLocationEditPage::ApplyCustomCode() {
  // The check box decides, not the member, so code that changes m_CustomCode has to set the box
  // before calling this.
  m_CustomCode = GetCheck(kCustomCode) ? 1 : 0;
  for (int slot : {kCountryLabel, kCountry, kPlaceLabel, kPlace})
    EnableControl(slot, m_CustomCode == 0);
  for (int slot : {kCodeLabel, kCode}) EnableControl(slot, m_CustomCode == 1);
  if (m_CustomCode == 0) {
    EnableControl(kNameLabel, true);
    EnableControl(kName, true);
  } else if (IsPlaceholderName(GetControlText(kName))) {
    EnableControl(kNameLabel, false);
    EnableControl(kName, false);
  }
}

// Brings m_Code, the location and the enabled state of the controls in line with the code box.
// Only a valid code reaches the location; an invalid one stays in m_Code.
void CLocationEditPage::UpdateCodeControls() {
  const std::u16string text = GetControlText(kCode);
  if (text != m_Code) m_Code = text;
  const bool valid = IsCodeValid();
  if (valid && m_Location) m_Location->SetCityCode(m_Code.c_str());
  EnableControl(kAutomatic, valid);
  // Without a valid code the position boxes are opened, because typing a position is another way
  // to find the place, through TakeNearestPlace.
  if (!valid)
    for (int slot : {kLongitudeLabel, kLongitude, kLatitudeLabel, kLatitude})
      EnableControl(slot, true);
  for (int slot : {kDaylightSaving, kElevationLabel, kElevation}) EnableControl(slot, valid);
  // This loop and the next rely on the slot numbers being consecutive: 19 to 27 for the sources
  // and 34 to 40 for the maps. A slot added inside either range is switched along with it.
  for (int slot = kCurrentLabel; slot <= kHistoricalButton; ++slot) EnableControl(slot, valid);
  for (int slot = kMapList; slot <= kMapView; ++slot) EnableControl(slot, valid);
  // These run last, so that what they set on the controls is not overwritten by the general
  // enabling above.
  if (valid) {
    ApplyAutomatic();
    UpdateSourceButtons();
  }
}

void CLocationEditPage::TakeNearestPlace() {
  // A name the person typed names the place at the typed position: it is not swapped for
  // another place's.
  if (!IsPlaceholderName(TrimmedWhiteSpace(GetControlText(kName))) &&
      !TrimmedWhiteSpace(GetControlText(kName)).empty())
    return;
  // Read as Apply reads them: a position cut from what was typed finds the wrong place.
  double latitude = 0.0, longitude = 0.0;
  if (!ReadDegrees(TrimmedWhiteSpace(GetControlText(kLatitude)), kMaxLatitude, &latitude) ||
      !ReadDegrees(TrimmedWhiteSpace(GetControlText(kLongitude)), kMaxLongitude, &longitude) ||
      latitude == 0.0 || longitude == 0.0)
    return;
  CPlaceMatch match;
  // A match without code, name or country is dropped whole, since all three are taken over below
  // and a partial place could not be found in the lists again.
  if (!FindNearestLocationToPosition((float)latitude, (float)longitude, &match) ||
      match.code.IsEmpty() || match.name.IsEmpty() || match.country.IsEmpty())
    return;
  m_Code = Text(match.code);
  SetControlText(kCode, m_Code.c_str());
  SetName(Text(match.name));
  m_PickedName = m_Name;
  m_Country = Text(match.country);
  ShowElevation((float)match.elevation);
  // The boxes now show the place's own position instead of the typed one, and ShowPosition
  // remembers these texts as shown, so they no longer count as typed by the person.
  ShowPosition(match.latitude, match.longitude);
  m_CustomCode = 0;
  SetCheck(kCustomCode, false);
  ApplyCustomCode();
  if (m_Location) {
    m_Location->m_Latitude = match.latitude;
    m_Location->m_Longitude = match.longitude;
    m_Location->m_Elevation = (float)match.elevation;
    m_Location->m_Timezone = match.offset;
    m_Location->SetTimeZoneId(match.timeZoneId);
  }
  // The order matters: the countries are listed first, then SetupPlaceSelection finds the new
  // code's row among them. Its TakePlace without lookup leaves the position just stored alone.
  FillCountryList();
  SetupPlaceSelection(false);
  if (match.timeZoneId >= 0) {
    m_TimeZoneId = match.timeZoneId;
    FillTimeZoneList(match.timeZoneId);
  }
  if (m_Location && UsePositionTemplates(m_Location)) ShowSources();
  UpdateCodeControls();
}

std::u16string CLocationEditPage::ElevationText(float metres) {
  // The place archive and the location share this mark for an elevation nobody knows.
  if (metres == kUnknownElevation || !std::isfinite(metres)) return u"";
  CDistanceValue elevation;
  (void)elevation.Set(metres, DISTANCE_METRES);
  WCHAR number[64];
  // Always three decimals, so that trimming zeros stops at the decimal point and never eats into
  // the whole part: 12.500 becomes 12.5, and 120.000 becomes 120 once the point is removed too.
  swprintf(number, 64, u"%.3f", elevation.Convert(UnitSettings().m_ElevationUnits));
  std::u16string text = number;
  while (text.back() == u'0') text.pop_back();
  if (text.back() == u'.') text.pop_back();
  // A tiny negative value such as -0.0001 is printed as -0.000 and trimmed to -0, which is shown
  // as a plain 0.
  return text == u"-0" ? u"0" : text;
}

void CLocationEditPage::ShowElevation(float metres) {
  // An unknown elevation is remembered as empty text, so an empty box left alone compares as
  // unchanged.
  m_ShownElevation = ElevationText(metres);
  SetControlText(kElevation, m_ShownElevation.c_str());
}

// Shows three decimals, so 52.51704 appears as 52.517 while the location keeps the full value.
// Reading the box back would lose the rest, hence the remembered texts that tell an untouched box
// from a typed one.
void CLocationEditPage::ShowPosition(double latitude, double longitude) {
  WCHAR text[64];
  swprintf(text, 64, u"%3.3lf", latitude);
  SetControlText(kLatitude, text);
  m_ShownLatitude = text;
  swprintf(text, 64, u"%3.3lf", longitude);
  SetControlText(kLongitude, text);
  m_ShownLongitude = text;
}

void CLocationEditPage::ShowSources() {
  if (!m_Location) return;
  // The source numbers serve directly as the rows of the lists, so the order of the items must
  // follow the numbering of the sources.
  SetComboSel(kCurrentSource, m_Location->m_CurrentConditionsSource);
  SetComboSel(kForecastSource, m_Location->m_ForecastSource);
  SetComboSel(kHistoricalSource, m_Location->m_HistoricalSource);
  UpdateSourceButtons();
}

void CLocationEditPage::SelectPlaceholder(HWND control) {
  if (control != GetControl(kCode) && control != GetControl(kName)) return;
  // A placeholder is selected whole, so that typing replaces it.
  if (StartsWith(GetControlText(control == GetControl(kCode) ? kCode : kName).c_str(),
                 NEW_LOCATION_CODE))
    SendMessageW(control, EM_SETSEL, 0, -1);
}

bool CLocationEditPage::OnControlSetFocus(HWND control) {
  // The base class handles the focus first, so that the selection made afterwards is the one that
  // remains.
  const bool handled = COptionsPage::OnControlSetFocus(control);
  SelectPlaceholder(control);
  return handled;
}

bool CLocationEditPage::OnControlLButtonUp(HWND control, WPARAM wParam, LPARAM lParam) {
  // The box's own tap put the caret where the stylus landed, after the focus had selected the
  // placeholder; the release leaves the selection alone, so it is made again here.
  const bool handled = COptionsPage::OnControlLButtonUp(control, wParam, lParam);
  SelectPlaceholder(control);
  return handled;
}

bool CLocationEditPage::OnControlKillFocus(HWND control) {
  const bool handled = COptionsPage::OnControlKillFocus(control);
  if (m_Closing) return handled;
  if (control == GetControl(kName)) {
    if (GetControlText(kName).empty()) SetName(NEW_LOCATION_CODE);
  } else if (control == GetControl(kCode)) {
    if (GetControlText(kCode).empty()) SetControlText(kCode, NEW_LOCATION_CODE);
    // Read back after the placeholder may have been put in, so m_Code matches what the box shows.
    m_Code = GetControlText(kCode);
    if (m_CustomCode == 1 && IsCodeValid() && IsPlaceholderName(GetControlText(kName))) {
      TellUser(GetWindow(), kTextCodeNotInPlaceList, MB_OK);
      // Both marks count as placeholders, so the name is still open for a real one: 10001 gives
      // the ZIP code mark, a code with letters the other.
      SetName(ReadsAsNumber(m_Code) ? u"<ZIP code>" : u"<LocID>");
      EnableControl(kName, false);
      CheckDefaultAlertTemplate();
    }
  } else if (control == GetControl(kLongitude) || control == GetControl(kLatitude)) {
    const std::u16string code = GetControlText(kCode);
    // Only a location without a code is matched to a place. One that has a code keeps it, and a
    // changed position affects at most its time zone.
    if (code.empty() || Contains(code.c_str(), NEW_LOCATION_CODE)) TakeNearestPlace();
    double latitude = 0.0, longitude = 0.0;
    // The boxes are read only now because TakeNearestPlace may have just replaced their texts; the
    // zone is then sought for the position actually shown.
    if (ReadDegrees(TrimmedWhiteSpace(GetControlText(kLatitude)), kMaxLatitude, &latitude) &&
        ReadDegrees(TrimmedWhiteSpace(GetControlText(kLongitude)), kMaxLongitude, &longitude))
      TakeNearestZone(latitude, longitude);
  }
  UpdateCodeControls();
  return handled;
}
