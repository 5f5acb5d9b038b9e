// Stations for the METAR tab's tests: a location near London with four airports whose records
// are what the updater's own METAR decoder makes of recorded reports (the decoder tests' report
// table), each with the recorded TAF of its station where the table has one.
#pragma once

#include "core/registry/Registry.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"

#include "console/tests/support/text_calls_testutil.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/time_testutil.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace metartest {

inline void InstallLanguage() {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  DataPaths().Load();
  UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
  UnitSettings().m_SpeedUnits = SPEED_KMH;
  UnitSettings().m_PressureUnits = PRESSURE_HPA;
  UnitSettings().m_DistanceUnits = DISTANCE_KM;
  UnitSettings().m_ElevationUnits = DISTANCE_METRES;
}

inline void At96Dpi() {
  ScreenDpi().x = ScreenDpi().y = 96;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = false;
}

inline LRESULT CALLBACK QuietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// A plain top-level window that takes what the views post to the main window.
inline HWND MakeMainWindow(int width = 240, int height = 320) {
  SetSignallingProgram(NVProgram_Skyloom);
  RegisterWindowMessages();
  WNDCLASSW wc{};
  wc.lpfnWndProc = QuietProc;
  wc.lpszClassName = u"MetarViewTestWindow";
  RegisterClassW(&wc);
  return CreateWindowW(u"MetarViewTestWindow", u"", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// The next "Skyloom Location and Selected Tab Changed" posted to the window: wParam, lParam.
inline bool TakeTabChange(HWND window, WPARAM* wParam, LPARAM* lParam) {
  MSG msg{};
  if (!PeekMessageW(&msg, window, m_NV_Msg_LocationAndSelectedTabChanged,
                    m_NV_Msg_LocationAndSelectedTabChanged, PM_REMOVE))
    return false;
  *wParam = msg.wParam;
  *lParam = msg.lParam;
  return true;
}

struct FixtureStation {
  const char16_t* code;
  const char16_t* name;
  double latitude;
  double longitudeWest;
  double elevation;
  const char* report;  // the start of its line in the report table
  const char* taf;     // the start of its line in the TAF table, or null
};

// EGLL's report has a weather group, clouds and a BECMG group; EGCC's clouds but no weather;
// EHAM's a cloud group and weather only after its change group; EGKK has no name.
inline constexpr FixtureStation kStations[] = {
    {u"EGLL", u"London Heathrow", 51.4775, 0.4614, 25, "EGLL 141553Z", "TAF EGLL 141730Z"},
    {u"EGKK", u"", 51.1481, 0.1903, 62, "EGKK 142200Z", nullptr},
    {u"EGCC", u"Manchester", 53.3537, 2.2750, 78, "EGCC 140920Z", nullptr},
    {u"EHAM", u"Amsterdam Schiphol", 52.3086, -4.7639, -3, "EHAM 142150Z", "TAF EHAM 141130Z"},
};
inline constexpr int kStationCount = 4;

inline std::string TableLine(const char* file, const char* start) {
  std::ifstream in(std::string(NV_METAR_DATA_DIR) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) return line;
  }
  ADD_FAILURE() << "no line " << start << " in " << file;
  return "";
}

// The station's record as the updater decodes and stores it (decoded at 2026-03-15 00:00 UTC,
// as the table was): its report and TAF read from one answer of the aviation data service,
// the report's line followed by the TAF's, so that the TAF text is kept as the updater keeps
// it (from its issue time on, which the loader reads to tell its age).
inline void DecodeStation(const FixtureStation& s, CWeatherRecord* record) {
  std::u16string text = nvtext::FromUtf8(TableLine("metar_reports.txt", s.report)) + u" = ";
  if (s.taf) text += u"\n" + nvtext::FromUtf8(TableLine("taf_reports.txt", s.taf)) + u" = ";
  CMetarFindResult texts;
  FindAndDecodeMetar(nullptr, s.code, text.c_str(), (int)text.size(), 0.0f, record, &texts);
  record->Valid = true;
  BYTE thunder = 0;
  int severity = 0;
  ChooseMetarCondition(record, texts.metarText, &thunder, &severity);
  record->SetObservationText(texts.metarText);
  if (texts.tafText[0]) record->SetRawReport(texts.tafText);
}

// Fills the location (named "Oneton", at London) with the fixture's stations, distances and
// bearings computed as the location does after loading. The device clock is set to the
// decoding time first.
inline void FillLocation(CWeatherForecast* location, int count = kStationCount,
                         const char16_t* code = u"ONETON") {
  SYSTEMTIME now = timetest::Time(2026, 3, 15, 0, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  location->SetCityCode(code);
  // Listed, as every location a view shows: what a view stores goes only to a listed one.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", code));
  location->SetCityName(u"Oneton");
  location->m_Latitude = 51.5074;
  location->m_Longitude = 0.1278;
  location->m_Elevation = 11;
  location->m_TimeZoneID = 4;
  location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
  for (int i = 0; i < count; ++i) {
    const FixtureStation& s = kStations[i];
    CStationRecord station;
    station.SetCode(s.code);
    station.m_Name.Set(s.name);
    station.m_Latitude = (float)s.latitude;
    station.m_Longitude = (float)s.longitudeWest;
    station.m_Elevation = (float)s.elevation;
    station.m_Distance = 10.0f + 20.0f * (float)i;
    station.m_Bearing = 90.0f * (float)i;
    (void)location->AddICAOStation(station, false);
    ASSERT_EQ(location->GetStationCount(), i + 1);
    DecodeStation(s, location->GetStationRecord(i));
  }
}

// What every METAR view test starts from: a 96-DPI screen, the shipped texts and the location
// with its stations.
inline void SetUp(CWeatherForecast* location) {
  At96Dpi();
  InstallLanguage();
  FillLocation(location);
}

}  // namespace metartest
