// The forecast alerts of a station's TAF as the user meets them: events of the updater's
// notification store with their bubbles, one per alert period. A TAF decoded again without news
// must not raise its alerts afresh, only bring the stored event's times up to date, so these
// tests run the decoder with the location's own feed as its host and look at the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/notifications/NotificationEvents.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/metar/TafDecoder.h"
#include "fetch/notify/ShellNotifications.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterCommand.h"

namespace {

struct LocationDeleter {
  void operator()(CWeatherForecast* location) const { DestroyUpdaterLocation(location); }
};
using LocationPtr = std::unique_ptr<CWeatherForecast, LocationDeleter>;

void NoPause(DWORD) {}

const int kIndex = 3;
// Thunder in two separate periods: two alert periods, two events.
const char16_t kTaf[] =
    u"141130Z 1412/1518 24010KT 9999 FEW030 TEMPO 1418/1422 TSRA BKN010CB TEMPO 1506/1510 TSRA ";

std::string Minute(const SYSTEMTIME& t) {
  char text[32];
  snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute);
  return text;
}

struct Seen {
  std::string start, end, title, text;
  int id;
};

class TafAlertEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
    ASSERT_TRUE(SetSystemTime(&now));
    // The alerts and period descriptions are made of the shipped texts.
    envtest::InstallEnglishLibrary();
    DataPaths().m_InstallPath.Set(envtest::kInstall);
    SetNotificationPause(NoPause);
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options",
                                       NV_NOTIFY_ALERTS_ALL | NV_NOTIFY_SHELL));
    LoadCommandNotificationOptions();
    location.reset(CreateUpdaterLocation());
    location->SetCityCode(u"TAFTEST");
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"TAFTEST");
    location->SetCityName(u"Storeville");
    location->m_Index = kIndex;
    location->m_Options = 0x600000;
    location->m_WeatherLoaded = true;
    ASSERT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"AutoUpdate", 1));
    CStationRecord station;
    station.SetCode(u"EGLL");
    station.m_Name.Set(u"Heathrow");
    station.m_Distance = 20.0f;
    location->AddICAOStation(station, false);
    location->m_ActiveStation = 0;
    observation.Valid = true;
  }

  void Decode(LPCWSTR taf) {
    DecodeTAF(*GetFeed(location.get()), location.get(), observation, 0, taf);
  }

  // The location's forecast alert events as the registry holds them, in slot order.
  std::vector<Seen> Stored() {
    CNotificationEvents store;
    store.Load();
    std::vector<Seen> seen;
    for (int i = 0; i < NV_MAX_NOTIFICATION_EVENTS; ++i) {
      const CNotificationEvent* e = store.GetAt(i);
      if (!e || e->m_Kind != NV_EVENT_KIND_TAF_ALERT || e->m_Key != kIndex) continue;
      EXPECT_EQ(e->m_lParam, 2);
      EXPECT_EQ(e->m_Number3, 1);
      EXPECT_EQ(e->m_Number4, -1);
      seen.push_back({Minute(e->m_EventTime), Minute(e->m_ExpiryTime),
                      nvtext::ToUtf8(e->m_Title.GetText()), nvtext::ToUtf8(e->m_Text.GetText()),
                      e->m_Id});
    }
    return seen;
  }

  LocationPtr location;
  CWeatherRecord observation;
};

}  // namespace

TEST_F(TafAlertEvents, EachAlertPeriodBecomesAnEventWithABubble) {
  Decode(kTaf);
  const std::vector<Seen> events = Stored();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].start, "2026/03/14 18:00");
  EXPECT_EQ(events[0].end, "2026/03/14 22:00");
  EXPECT_EQ(events[1].start, "2026/03/15 06:00");
  EXPECT_EQ(events[1].end, "2026/03/15 10:00");
  for (const Seen& e : events) {
    SCOPED_TRACE(e.start);
    EXPECT_EQ(e.title, "Storeville - Heathrow");
    EXPECT_EQ(e.text.rfind("Temporarily ", 0), 0u) << e.text;
    EXPECT_NE(e.text.find(": Thunderstorms"), std::string::npos) << e.text;
    std::u16string html;
    EXPECT_TRUE(nvshell::GetNotificationTexts(NV_NOTIFICATION_CLASS, (DWORD)e.id, nullptr, &html));
  }
  EXPECT_EQ(nvshell::CountNotifications(), 2);
}

TEST_F(TafAlertEvents, AnUnchangedForecastOnlyMovesTheStoredEventsTimes) {
  Decode(kTaf);
  const std::vector<Seen> first = Stored();
  ASSERT_EQ(first.size(), 2u);
  // The user has dismissed the first bubble.
  const CLSID clsid = NV_NOTIFICATION_CLASS;
  ASSERT_EQ(SHNotificationRemove(&clsid, (DWORD)first[0].id), (LRESULT)ERROR_SUCCESS);

  Decode(kTaf);
  const std::vector<Seen> again = Stored();
  ASSERT_EQ(again.size(), 2u);
  // The event of the earliest start now runs to the latest end, in its own words; the other is
  // as it was; no bubble comes back.
  EXPECT_EQ(again[0].id, first[0].id);
  EXPECT_EQ(again[0].start, first[0].start);
  EXPECT_EQ(again[0].end, first[1].end);
  EXPECT_EQ(again[0].title, first[0].title);
  EXPECT_EQ(again[0].text, first[0].text);
  EXPECT_EQ(again[1].start, first[1].start);
  EXPECT_EQ(again[1].end, first[1].end);
  EXPECT_EQ(again[1].text, first[1].text);
  EXPECT_EQ(nvshell::CountNotifications(), 1);

  // A forecast without alerts has no times to give: the stored events stay until they expire.
  Decode(u"141130Z 1412/1518 24010KT 9999 FEW030 ");
  const std::vector<Seen> calm = Stored();
  ASSERT_EQ(calm.size(), 2u);
  EXPECT_EQ(calm[0].end, first[1].end);
  EXPECT_EQ(calm[1].text, first[1].text);
}
