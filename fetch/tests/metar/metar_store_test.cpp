// A station's reports stored into a location: only a plausible, newer observation is stored, with
// its METAR and TAF texts; the TAF becomes timed forecast records; thunder and significant weather
// become the station's alert and the forecast's alert with its notification events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "fetch/metar/MetarAlerts.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/TafDecoder.h"
#include "fetch/tests/metar/metar_test_host.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

class MetarStore : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
    ASSERT_TRUE(SetSystemTime(&now));
    // The alerts are made of the shipped condition texts.
    envtest::InstallEnglishLibrary();
    DataPaths().m_InstallPath.Set(envtest::kInstall);
    MakeLocation(u"STORETEST");
  }

  // A location of its own, with Heathrow as its one station and nothing stored yet.
  void MakeLocation(LPCWSTR code) {
    location.reset(new CWeatherForecast());
    location->SetCityCode(code);
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", code);
    location->SetCityName(u"Storeville");
    location->m_WeatherLoaded = true;
    ASSERT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"AutoUpdate", 1));
    CStationRecord station;
    station.SetCode(u"EGLL");
    station.m_Name.Set(u"Heathrow");
    station.m_Distance = 20.0f;
    location->AddICAOStation(station, false);
    location->m_ActiveStation = 0;
  }

  int Load(const char16_t* text) {
    return LoadMetar(host, location.get(), u"EGLL", text, static_cast<int>(wcslen(text)), 0);
  }

  std::u16string Stored(LPCWSTR name) {
    std::u16string text;
    if (!RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), name, &text))
      return u"<none>";
    return text;
  }

  CTestMetarHost host;
  std::unique_ptr<CWeatherForecast> location;
};

}  // namespace

TEST_F(MetarStore, StoresOnlyValidAndNewerObservations) {
  EXPECT_EQ(Load(u"EGLL 141650Z"), static_cast<int>(E_FAIL));  // fewer than 4 tokens
  EXPECT_EQ(Load(u"EGLL 141650Z 27012KT 9999 105/05 Q1014 = \n \n "), static_cast<int>(E_FAIL));
  EXPECT_EQ(location->GetStation(0)->m_Decoded, 0);
  EXPECT_EQ(Stored(u"MD000"), u"<none>");

  EXPECT_EQ(Load(u"EGLL 141650Z 27012KT 9999 SCT030 11/05 Q1014 = \n \n "), 0);
  EXPECT_EQ(location->GetStation(0)->m_Decoded, 1);
  CWeatherRecord* record = location->GetStationRecord(0);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Valid);
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
  EXPECT_EQ(nvtext::ToUtf8(record->MetarText), "141650Z 27012KT 9999 SCT030 11/05 Q1014 ");
  EXPECT_NE(Stored(u"MD000"), u"<none>");

  // The same report again, or an older one: the decoded flag is set, nothing is stored.
  location->GetStation(0)->m_Decoded = 0;
  EXPECT_EQ(Load(u"EGLL 141620Z 27012KT 9999 SCT030 15/05 Q1014 = \n \n "), 0);
  EXPECT_EQ(location->GetStation(0)->m_Decoded, 1);
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
}

// A damaged gust group stores no wind: the station is neither windy nor alerted as it is in a
// gale, and reads as it does with a calm wind group.
TEST_F(MetarStore, ADamagedGustMakesNoStorm) {
  struct Seen {
    bool windy;
    int condition, icon;
    std::string alert;
  };
  // Each report as the first of a location of its own: the alert depends on the one before.
  auto load = [&](LPCWSTR code, const char16_t* wind) {
    MakeLocation(code);
    const std::u16string report =
        std::u16string(u"EGLL 141650Z ") + wind + u" 9999 -SN SCT030 M01/M03 Q1014 = \n \n ";
    EXPECT_EQ(Load(report.c_str()), 0) << nvtext::ToUtf8(wind);
    const CWeatherRecord* record = location->GetStationRecord(0);
    SharedString alert;
    location->GetAlertCurrentMsg(alert, 0, nullptr, -1);
    return Seen{record->IsExtremeWind(), record->ConditionTextId, record->Icon,
                alert.IsEmpty() ? std::string() : nvtext::ToUtf8(alert.GetText())};
  };
  const Seen gale = load(u"GALE", u"27040G60KT");
  EXPECT_NEAR(location->GetStationRecord(0)->WindGust.Get(SPEED_KNOTS), 60, 1e-6);
  const Seen calm = load(u"CALM", u"27012KT");
  const Seen damaged = load(u"DAMAGED", u"27012G999KT");
  const CWeatherRecord* record = location->GetStationRecord(0);
  EXPECT_FALSE(record->WindGust.IsValid());
  EXPECT_FALSE(record->WindSpeed.IsValid());
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), -1);
  EXPECT_TRUE(gale.windy);
  EXPECT_FALSE(damaged.windy);
  EXPECT_EQ(damaged.condition, calm.condition);
  EXPECT_EQ(damaged.icon, calm.icon);
  EXPECT_EQ(damaged.alert, calm.alert);
  EXPECT_NE(gale.condition, calm.condition);
  EXPECT_NE(gale.alert, calm.alert);
}

TEST_F(MetarStore, TafPeriodsInheritFromLastingPeriodsOnly) {
  ASSERT_EQ(Load(u"EGLL 141650Z 24010KT 9999 FEW030 14/06 Q1015 = \n \n TAF EGLL 141130Z "
                 u"1412/1518 24010KT 9999 FEW030 BECMG 1416/1418 SCT020 TEMPO 1418/1422 4000 "
                 u"SHRA BKN014 FM150000 31015KT FEW040 = \n \n "),
            0);
  EXPECT_NE(location->GetStationRecord(0)->TafText, nullptr);
  CWeatherRecordList& list = location->m_ForecastList;
  // The periods, without the daily record that saving makes of timed records.
  std::vector<const CWeatherRecord*> periods;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetRecord(i)->HasTimeOfDay) periods.push_back(list.GetRecord(i));
  ASSERT_EQ(periods.size(), 4u);
  struct Expect {
    int day, hour;
    double visibility;
    double wind;
    int icon;
  } expected[] = {
      {14, 12, 9999, 10, 34},  // the validity period: FEW
      {14, 16, 9999, 10, 30},  // BECMG: SCT, the wind and visibility inherited
      {14, 18, 4000, 10, 12},  // TEMPO: showers set the condition, BKN not looked at
      // FM: from the lasting period; its FEW has less cover than the SCT taken before, so the
      // inherited cloud condition stays (the best cloud row lasts the whole text).
      {15, 0, 9999, 15, 30},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CWeatherRecord* r = periods[i];
    EXPECT_EQ(r->Time.wDay, expected[i].day);
    EXPECT_EQ(r->Time.wHour, expected[i].hour);
    EXPECT_NEAR(r->Visibility.Convert(DISTANCE_METRES), expected[i].visibility, 1e-6);
    EXPECT_NEAR(r->WindSpeed.Get(SPEED_KNOTS), expected[i].wind, 1e-6);
    EXPECT_EQ(r->Icon, expected[i].icon);
    EXPECT_TRUE(r->HasTimeOfDay);
  }
  EXPECT_NE(Stored(u"WD001"), u"<none>");
}

TEST_F(MetarStore, TafOfAnotherStationOrTooFarGivesNoForecast) {
  CWeatherRecord observation;
  observation.Valid = true;
  const char16_t* taf = u"141130Z 1412/1518 24010KT 9999 FEW030 ";
  location->m_ActiveStation = 1;
  DecodeTAF(host, location.get(), observation, 0, taf);
  EXPECT_EQ(location->m_ForecastList.GetCount(), 0);
  location->m_ActiveStation = 0;
  location->GetStation(0)->m_Distance = 150.0f;
  DecodeTAF(host, location.get(), observation, 0, taf);
  EXPECT_EQ(location->m_ForecastList.GetCount(), 0);
  location->GetStation(0)->m_Distance = 20.0f;
  DecodeTAF(host, location.get(), observation, 0, u"TAF 141130Z 1412/1518 24010KT 9999 ");
  EXPECT_EQ(location->m_ForecastList.GetCount(), 0);
  DecodeTAF(host, location.get(), observation, 0, taf);
  EXPECT_EQ(location->m_ForecastList.GetCount(), 1);
}

TEST_F(MetarStore, ThunderRaisesTheStationAndForecastAlerts) {
  ASSERT_EQ(Load(u"EGLL 141650Z 24010KT 6000 +TSRA BKN020CB 14/12 Q1005 = \n \n TAF EGLL "
                 u"141130Z 1412/1518 24010KT 9999 FEW030 TEMPO 1418/1422 TSRA BKN010CB = \n \n "),
            0);
  SharedString current;
  location->GetAlertCurrentMsg(current, 0, nullptr, -1);
  EXPECT_EQ(nvtext::ToUtf8(current.GetText()), "Heavy thunderstorms");
  SharedString forecast;
  location->GetAlertForecastMsg(forecast, false, -1);
  EXPECT_NE(nvtext::ToUtf8(forecast.GetText()).find("Thunderstorms"), std::string::npos);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].rfind("Storeville - Heathrow|", 0), 0u);

  // A calm report afterwards deletes the station's alert.
  ASSERT_EQ(Load(u"EGLL 141720Z 24005KT 9999 FEW030 14/10 Q1007 = \n \n "), 0);
  location->GetAlertCurrentMsg(current, 0, nullptr, -1);
  EXPECT_TRUE(current.IsEmpty());
}

TEST_F(MetarStore, AlertsNameTheWeatherInItsDaytimeForm) {
  // Condition numbers of a day and night pair give the day's words in every alert; others stay.
  struct Case {
    int condition;
    const char* words;
  } cases[] = {
      {11, "Sunny"}, {24, "Sunny"}, {23, "Mostly sunny"}, {46, "Sunny and windy"}, {18, "Rain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    CWeatherRecord period;
    period.ConditionTextId = c.condition;
    SharedString thunder;
    EXPECT_TRUE(GetThunderAlertText(location.get(), 0, period, thunder));
    EXPECT_EQ(nvtext::ToUtf8(thunder.GetText()), c.words);
    SharedString weather;
    EXPECT_TRUE(GetWeatherAlertText(location.get(), 0, period, 2, weather));
    EXPECT_EQ(nvtext::ToUtf8(weather.GetText()), c.words);
    // Thunder and severe weather of one period say the same once, not "Sunny + Clear".
    SharedString both;
    int flags = 0;
    BuildForecastAlertText(1, 2, period, 0, location.get(), both, nullptr, nullptr, &flags);
    EXPECT_EQ(nvtext::ToUtf8(both.GetText()), c.words);
    EXPECT_EQ(flags, kAlertClassWind);
  }
}

TEST_F(MetarStore, ChangeGroupsOpenTheirPeriods) {
  CTafPeriod period;
  period.start = timetest::Time(2026, 3, 14, 12, 0);
  period.end = timetest::Time(2026, 3, 15, 18, 0);
  struct Case {
    std::vector<const char16_t*> tokens;
    bool opens;
    int position;
    int startDay, startHour, endDay, endHour;
    bool temporary;
    const char* description;
  } cases[] = {
      {{u"FM151200", u"X"}, true, 0, 15, 12, 15, 18, false, "From 15 12:00"},
      {{u"BECMG", u"1416/1418"}, true, 1, 14, 16, 14, 18, false, "14 16:00 - 14 18:00"},
      {{u"TEMPO", u"1418/1424"}, true, 1, 14, 18, 15, 0, true, "Temporarily 14 18:00 - 15 00:00"},
      {{u"PROB30", u"TEMPO", u"1502/1506"}, true, 2, 15, 2, 15, 6, true, nullptr},
      {{u"PROB40", u"1502/1506"}, true, 1, 15, 2, 15, 6, true, nullptr},
      {{u"TEMPO", u"SHRA"}, false, 1, 0, 0, 0, 0, false, nullptr},
      {{u"RMK", u"X"}, false, 0, 0, 0, 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.tokens[0]));
    CTafPeriod p = period;
    int position = 0;
    bool open = false;
    bool opened = ParseTafChangeGroup(host, location.get(), const_cast<LPCWSTR*>(c.tokens.data()),
                                      &position, static_cast<int>(c.tokens.size()), &open, &p);
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(position, c.position);
    if (!c.opens) continue;
    EXPECT_EQ(p.start.wDay, c.startDay);
    EXPECT_EQ(p.start.wHour, c.startHour);
    EXPECT_EQ(p.end.wDay, c.endDay);
    EXPECT_EQ(p.end.wHour, c.endHour);
    EXPECT_EQ(p.temporary, c.temporary);
    if (c.description) {
      EXPECT_EQ(nvtext::ToUtf8(p.description.GetText()), c.description);
    } else {
      EXPECT_NE(nvtext::ToUtf8(p.description.GetText()).find("probability"), std::string::npos);
    }
  }
}

TEST_F(MetarStore, TafPeriodsSayOnlyWhatTheirGroupsSay) {
  CWeatherRecord observation;
  observation.Valid = true;
  DecodeTAF(host, location.get(), observation, 0,
            u"141130Z 1412/1518 24010G22KT 9999 FEW030 FM141800 30008KT -SHSN BKN020 "
            u"FM150000 32005KT FZFG RMK NXT FCST BY 12Z Q 1015 1016");
  std::vector<const CWeatherRecord*> periods;
  CWeatherRecordList& list = location->m_ForecastList;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetRecord(i)->HasTimeOfDay) periods.push_back(list.GetRecord(i));
  ASSERT_EQ(periods.size(), 3u);
  // A wind group without a gust clears the gust of the period before.
  EXPECT_NEAR(periods[0]->WindGust.Get(SPEED_KNOTS), 22, 1e-6);
  EXPECT_FALSE(periods[1]->WindGust.IsValid());
  EXPECT_FALSE(periods[2]->WindGust.IsValid());
  // Weather codes after descriptor letters count: light snow showers, freezing fog.
  EXPECT_EQ(periods[1]->Icon, 16);
  EXPECT_EQ(periods[1]->ConditionTextId, 98);
  EXPECT_EQ(periods[2]->Icon, 20);
  EXPECT_EQ(periods[2]->ConditionTextId, 1003);
  // The remark's words are neither weather nor pressure nor visibility.
  EXPECT_FALSE(periods[2]->Pressure.IsValid());
  EXPECT_NEAR(periods[2]->Visibility.Convert(DISTANCE_METRES), 9999, 1e-6);
  // The one alert is the snow's; the remark raises none.
  SharedString forecast;
  location->GetAlertForecastMsg(forecast, false, -1);
  EXPECT_EQ(nvtext::ToUtf8(forecast.GetText()), "From 14 18:00: Light snow");
  EXPECT_EQ(host.events.size(), 1u);
}

// Another program may remove the location while its station's page is read: the report is kept
// in memory for this run, and nothing brings the location's key back.
TEST_F(MetarStore, AReportOfALocationNoLongerListedStoresNothing) {
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, location->GetRegistryKey()));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));

  EXPECT_EQ(Load(u"EGLL 141650Z 27012KT 9999 SCT030 11/05 Q1014 = \n \n "), 0);
  EXPECT_EQ(location->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, location->GetRegistryKey(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);
}
