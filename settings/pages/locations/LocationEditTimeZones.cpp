// The location editor's time-zone list and the controls that the automatic time zone governs.
#include <cstdio>

#include "core/locations/WeatherForecast.h"
#include "platform/text/wtext.h"
#include "settings/locations/TimeZoneList.h"
#include "settings/pages/locations/LocationEditPage.h"
#include "core/locations/TimeZoneRefresh.h"
#include "core/places/PlaceDatabase.h"
#include "platform/kernel/kernel.h"

void CLocationEditPage::FillTimeZoneList(int wantedId) {
  ClearCombo(kTimeZone);
  if (wantedId < 0 && m_Location) {
    CPlaceMatch match;
    if (LookupLocationInDatabase(
            m_Location->m_CityCountry.IsEmpty() ? u"" : m_Location->m_CityCountry.GetText(),
            m_Location->m_CityCode.IsEmpty() ? u"" : m_Location->m_CityCode.GetText(), &match) &&
        match.timeZoneId >= 0) {
      wantedId = match.timeZoneId;
      m_Location->SetTimeZoneId(wantedId);
    }
  }
  for (const CTimeZoneItem& item : ListDeviceTimeZones()) {
    WCHAR data[16];
    swprintf(data, 16, u"%d", item.id);
    const int row = AddComboItem(kTimeZone, item.text.c_str(), data);
    if (item.id == wantedId) SetComboSel(kTimeZone, row);
  }
  m_TimeZoneId = wantedId;
}

void CLocationEditPage::TakeNearestZone(double latitude, double longitude) {
  // A place at a position keeps its own zone: GMT+0 as the default would put its hours, its
  // clock and its day and night wrong by the place's whole offset.
  // A position half typed (the other box still 0) is no place yet.
  CPlaceMatch match;
  if ((m_TimeZoneId >= 0 && !m_ZoneFromPosition) || latitude == 0.0 || longitude == 0.0 ||
      !FindNearestLocationToPosition((float)latitude, (float)longitude, &match) ||
      match.timeZoneId < 0)
    return;
  FillTimeZoneList(match.timeZoneId);
  m_ZoneFromPosition = true;
  TIME_ZONE_INFORMATION rules{};
  SYSTEMTIME now{};
  GetSystemTime(&now);
  if (ReadTimeZoneRules(match.timeZoneId, &rules))
    SetCheck(kDaylightSaving, IsDaylightSavingNow(rules, now));
}

void CLocationEditPage::ApplyAutomatic() {
  m_Automatic = GetCheck(kAutomatic) ? 1 : 0;
  for (int slot : {kLongitudeLabel, kLongitude, kLatitudeLabel, kLatitude, kTimeZoneLabel,
                   kTimeZone, kDaylightSaving, kElevationLabel, kElevation})
    EnableControl(slot, m_Automatic == 0);
}
