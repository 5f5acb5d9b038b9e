/*
 * Fills edit boxes from the record the station list page hands over and writes them back on Apply.
 * InitFromParent takes the station and its location, and CreateTabControls shows the values and
 * remembers in the m_Shown fields what the number boxes read. Apply compares the boxes with those
 * fields, so an untouched box leaves its value at full precision. Elevations are stored in metres
 * and shown in the user's unit. The archive lookup writes only to the boxes, so what it finds
 * reaches the station through Apply, just as typed text does.
 */
#include "settings/pages/stations/StationInfoPage.h"

#include <cstdio>
#include <string>

#include "core/base/StoredValues.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/OutsideServices.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/text/TextHelpers.h"
#include "settings/pages/PageOpener.h"
#include "core/units/DistanceValue.h"
#include "core/weather/StationRecord.h"
#include "fetch/locations/StationDatabase.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "settings/pages/stations/StationListPage.h"

namespace {

// LookupStationInArchive ignores shorter codes, and Apply cuts longer ones to this length.
constexpr int kCodeLength = 4;

// Goes through CDistanceValue, so that the unit factors stay in one place: 304.8 metres come back
// as 1000 when the unit is feet.
double MetresTo(double metres, int unit) {
  CDistanceValue value;
  (void)value.Set(metres, DISTANCE_METRES);
  return value.Convert(unit);
}

double ToMetres(double value, int unit) {
  CDistanceValue distance;
  (void)distance.Set(value, unit);
  return distance.Convert(DISTANCE_METRES);
}

// Changes only the letters a to z, whatever the locale; digits and accented letters pass through
// as they are.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = (char16_t)(c - u'a' + u'A');
  return text;
}

// The format must take exactly one double. With %3.2f the 3 is a minimum width, not a digit count,
// so 7.5 gives "7.50" and 13.4567 gives "13.46".
std::u16string Number(LPCWSTR format, double value) {
  WCHAR text[64];
  swprintf(text, 64, format, value);
  return text;
}

// The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
std::u16string WholeText(int value) {
  WCHAR text[16];
  swprintf(text, 16, u"%d", value);
  return text;
}

}  // namespace

CStationInfoPage::CStationInfoPage()
    : m_List(nullptr),
      m_Station(nullptr),
      m_Location(nullptr),
      m_ShownLongitude(0),
      m_ShownLatitude(0),
      m_ShownElevation(0) {}

int CStationInfoPage::ElevationUnit() const { return UnitSettings().m_ElevationUnits; }

// The cast gives null under a parent that is not the station list. Station and location then stay
// null too, the boxes are left blank, and Apply just closes the page.
void CStationInfoPage::InitFromParent() {
  COptionsPage::InitFromParent();
  m_List = dynamic_cast<CStationListPage*>(m_ParentPage);
  m_Station = m_List ? m_List->GetHandedStation() : nullptr;
  m_Location = m_List ? m_List->GetLocation() : nullptr;
}

void CStationInfoPage::CreateTabControls(HWND host) {
  std::u16string code, name, longitude, latitude, elevation;
  if (m_Station) {
    code = m_Station->m_Code;
    if (!m_Station->m_Name.IsEmpty()) name = m_Station->m_Name.GetText();
    longitude = Number(u"%3.2f", m_Station->m_Longitude);
    latitude = Number(u"%3.2f", m_Station->m_Latitude);
    // What the boxes show, read back as typed text would be (a position off the globe stored
    // earlier reads as none).
    (void)ScanRealNumber(longitude.c_str(), -kMaxLongitude, kMaxLongitude, &m_ShownLongitude);
    (void)ScanRealNumber(latitude.c_str(), -kMaxLatitude, kMaxLatitude, &m_ShownLatitude);
    // The conversion to int cuts the fraction off: 123.7 metres show as 123. The same 123 is
    // remembered, so an untouched box keeps the stored 123.7.
    if (m_Station->m_Elevation > STATION_NO_ELEVATION) {
      const int shown = (int)MetresTo(m_Station->m_Elevation, ElevationUnit());
      elevation = WholeText(shown);
      m_ShownElevation = shown;
    } else {
      // A missing elevation shows 0, and Apply then stores 0.
      elevation = u"0";
      // Remembers the missing-elevation marker in the shown unit, not the 0 in the box. That
      // difference is what makes the box count as changed at Apply.
      m_ShownElevation = MetresTo(STATION_NO_ELEVATION, ElevationUnit());
    }
  }
  // Each AddEditRow returns the height it used, so the rows stack by adding it to y and the button
  // lands below the last one.
  int y = ScaleY(4);
  y += AddEditRow(host, kCodeLabel, kCodeEdit, kTextCode, code.c_str(), y, 0);
  y += AddEditRow(host, kNameLabel, kNameEdit, kTextNameHeader, name.c_str(), y, 0);
  y += AddEditRow(host, kLongitudeLabel, kLongitudeEdit, kTextLongitudeW, longitude.c_str(), y, 0);
  y += AddEditRow(host, kLatitudeLabel, kLatitudeEdit, kTextLatitudeN, latitude.c_str(), y, 0);
  y += AddEditRow(host, kElevationLabel, kElevationEdit, kTextElevation, elevation.c_str(), y, 1);
  (void)AddButton(host, kWebButton, kTextOpenStationWebPage, ScaleX(5), y, GetPageWidth() - ScaleX(25), ScaleY(18));

  WCHAR unit[32];
  CDistanceValue units;
  (void)units.GetUnitText(unit, 32, ElevationUnit());
  // The unit is added once the row exists, because the label's translated text is read back from
  // the control.
  const std::u16string label = GetControlText(kElevationLabel) + u" (" + unit + u")";
  SetControlText(kElevationLabel, label.c_str());
}

bool CStationInfoPage::Apply() {
  // A page without a station has nothing to store, and must not trap the user.
  if (!m_Station) {
    // The list page disables its host while a listed station is shown, so it must hear of the
    // closing even without a station; for null it only enables the host again.
    if (m_List) m_List->OnStationApplied(nullptr);
    return true;
  }
  // A position off the globe is refused with its range (1e400 would be stored as infinity), and
  // the page stays open with nothing of it taken: the station is not stored at 0, 0.
  double longitude = m_ShownLongitude;
  // The variable goes in holding the shown value, which is what the box is compared with. A stored
  // 13.4567 shows as 13.46; a box still reading 13.46 gives kUnchanged, and 13.4567 stays.
  const EditNumber longitudeRead =
      ReadEditDouble(kLongitudeEdit, &longitude, 3, -kMaxLongitude, kMaxLongitude);
  if (longitudeRead == EditNumber::kOutside) {
    RefuseNumber(kLongitudeEdit, Number(u"%3.2f", m_Station->m_Longitude).c_str(),
                 kTextLongitudeRange,
                 u"A longitude is -180 to 180 degrees: the number was not taken.");
    return false;
  }
  // Latitude is checked before anything is written, so a refused latitude does not leave the
  // station with a new longitude and an old latitude.
  double latitude = m_ShownLatitude;
  const EditNumber latitudeRead =
      ReadEditDouble(kLatitudeEdit, &latitude, 3, -kMaxLatitude, kMaxLatitude);
  if (latitudeRead == EditNumber::kOutside) {
    RefuseNumber(kLatitudeEdit, Number(u"%3.2f", m_Station->m_Latitude).c_str(), kTextLatitudeRange,
                 u"A latitude is -90 to 90 degrees: the number was not taken.");
    return false;
  }

  // An emptied name box keeps the old name, and an unchanged name is not set again.
  const std::u16string name = GetControlText(kNameEdit);
  if (!name.empty() && (m_Station->m_Name.IsEmpty() || name != m_Station->m_Name.GetText()))
    m_Station->m_Name.Set(name.c_str());
  // A longer text is cut, so "EDDBX" is stored as "EDDB".
  m_Station->SetCode(GetControlText(kCodeEdit).substr(0, kCodeLength).c_str());
  if (longitudeRead == EditNumber::kChanged) m_Station->m_Longitude = (float)longitude;
  if (latitudeRead == EditNumber::kChanged) m_Station->m_Latitude = (float)latitude;
  // Unlike the coordinates, an elevation never holds the page open: whatever differs from the
  // shown number is converted to metres and then judged by IsStoredElevation.
  double value = m_ShownElevation;
  // An elevation beyond what a place has is taken as none, as ever.
  if (ReadEditDouble(kElevationEdit, &value, 3, -1e9, 1e9) != EditNumber::kUnchanged) {
    const double metres = ToMetres(value, ElevationUnit());
    m_Station->m_Elevation = IsStoredElevation(metres) ? (float)metres : STATION_NO_ELEVATION;
  }

  // Must follow the writing of the coordinates above, since distance and bearing are worked out
  // from the station's stored position. Without a location there is nothing to measure from and
  // both stay as they were.
  if (m_Location) {
    CalculateDistanceAndBearing(m_Location->m_Latitude, m_Location->m_Longitude,
                                m_Station->m_Latitude, m_Station->m_Longitude,
                                &m_Station->m_Distance, &m_Station->m_Bearing);
  }
  // Comes last, because the list page reads the finished record to add it or to refresh its row.
  if (m_List) m_List->OnStationApplied(m_Station);
  return true;
}

// Menu and accelerator commands carry 0 in lParam and are passed on, as are commands from the
// other controls.
bool CStationInfoPage::OnCommand(HWND, UINT, WPARAM, LPARAM lParam) {
  if (!lParam || reinterpret_cast<HWND>(lParam) != GetControl(kWebButton)) return false;
  OpenStationWebPage();
  return true;
}

// The base class sees the focus change first and its answer is returned, whether or not a lookup
// ran.
bool CStationInfoPage::OnControlKillFocus(HWND control) {
  const bool handled = COptionsPage::OnControlKillFocus(control);
  if (control && control == GetControl(kCodeEdit)) LookupStationInArchive();
  return handled;
}

void CStationInfoPage::LookupStationInArchive() {
  const std::u16string typed = GetControlText(kCodeEdit);
  if (typed.size() < kCodeLength) return;
  const std::u16string code = Upper(typed);
  if (code != typed) SetControlText(kCodeEdit, code.c_str());
  // The stored position decides, not what the boxes hold, and 0, 0 counts as no position. A
  // station that already has one only gets its code put in capitals.
  if (!m_Station || m_Station->m_Latitude != 0.0f || m_Station->m_Longitude != 0.0f) return;
  CStationRecord found;
  found.Reset();
  if (!FindStationInArchive(code.c_str(), &found)) return;
  // The m_Shown fields are left alone here, so Apply finds these boxes changed and stores them.
  // What is stored is the rounded text: an archive longitude of 13.5033 goes in as 13.50.
  SetControlText(kLongitudeEdit, Number(u"%3.2f", found.m_Longitude).c_str());
  SetControlText(kLatitudeEdit, Number(u"%3.2f", found.m_Latitude).c_str());
  SetControlText(kElevationEdit,
                 WholeText((int)MetresTo(found.m_Elevation, ElevationUnit())).c_str());
}

void CStationInfoPage::OpenStationWebPage() {
  // Takes the code from the box, so the page can be opened for a typed code before Apply. An empty
  // address means there is no page for it, and nothing happens.
  const std::u16string code = GetControlText(kCodeEdit);
  const SharedString address = StationInfoPageAddress(code.c_str());
  if (!address.IsEmpty()) (void)OpenPageOrTell(GetWindow(), address.GetText());
}
