// The earthquake feed's download and merge (see EarthquakeFeed.h).
#include "updater/engine/earthquakes/EarthquakeFeed.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "fetch/device/ClockSync.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/notify/ShellNotifications.h"
#include "core/places/PlaceDatabase.h"
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/template/TemplateLocation.h"

namespace {

const DWORD kExpectedFeedSize = 3000;
const float kNearKm = 1000.0f;
const float kMajorMagnitude = 6.5f;
const int kEarthquakeEventKind = 5;

bool SameText(const SharedString& a, const SharedString& b) {
  return SameStoredEarthquakeText(a.GetText() ? a.GetText() : u"", b.GetText() ? b.GetText() : u"");
}

// Whether a report of a listed quake changes what the list holds of it, field by field as the
// list takes a report over (a text or distance the report leaves out keeps the listed one). The
// list the next run loads is the stored one: what differs only beyond what the store keeps is no
// change, or every run would store the whole list again.
bool ReportChangesQuake(const CEarthquake& listed, const CEarthquake& report) {
  const SYSTEMTIME& a = listed.m_Time;
  const SYSTEMTIME& b = report.m_Time;
  if (a.wYear != b.wYear || a.wMonth != b.wMonth || a.wDay != b.wDay || a.wHour != b.wHour ||
      a.wMinute != b.wMinute || a.wSecond != b.wSecond || a.wMilliseconds != b.wMilliseconds)
    return true;
  for (auto number : {&CEarthquake::m_Latitude, &CEarthquake::m_Longitude, &CEarthquake::m_Depth,
                      &CEarthquake::m_Magnitude}) {
    if (!SameStoredEarthquakeNumber(listed.*number, report.*number)) return true;
  }
  for (auto field : {&CEarthquake::m_Place, &CEarthquake::m_NearestCode, &CEarthquake::m_NearestName,
                     &CEarthquake::m_NearestCountry, &CEarthquake::m_Id}) {
    if (!(report.*field).IsEmpty() && !SameText(listed.*field, report.*field)) return true;
  }
  return report.m_NearestDistance > 0 && report.m_NearestDistance != listed.m_NearestDistance;
}

// Whether the valid quakes are listed newest first already, so that sorting moves none.
bool ListedNewestFirst(const CEarthquakeList& list) {
  long long previous = 0;
  bool first = true;
  for (int i = 0; i < list.GetCount(); ++i) {
    const CEarthquake* quake = list.GetQuake(i);
    if (!quake || quake->IsInvalid()) continue;
    const long long seconds = SecondsOfTime(quake->m_Time);
    if (!first && seconds > previous) return false;
    previous = seconds;
    first = false;
  }
  return true;
}

DWORD NotificationOptions() {
  DWORD options = 0x1010e;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY u"\\Notifications", u"Options", &options);
  return options;
}

std::u16string DistanceText(float km) {
  CDistanceValue distance;
  distance.SetDisplayCap(0.0);
  (void)distance.Set(km, DISTANCE_KM);
  WCHAR text[QUANTITY_TEXT_SIZE];
  return distance.Format(text, UnitSettings().m_DistanceUnits, 0, true);
}

std::u16string DepthText(float km) {
  CDistanceValue depth;
  depth.SetDisplayCap(0.0);
  (void)depth.Set(km, DISTANCE_KM);
  WCHAR text[QUANTITY_TEXT_SIZE];
  return depth.FormatLong(text, UnitSettings().m_ElevationUnits, 0, true);
}

std::u16string Text(const SharedString& text) {
  return text.IsEmpty() ? std::u16string() : std::u16string(text.GetText());
}

// The place nearest the quake goes into the quake; returns the text that names it.
std::u16string DescribeNearestPlace(CEarthquake* quake, const std::u16string& separator) {
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(quake->m_Latitude, quake->m_Longitude, &place) ||
      place.distance >= kNearKm)
    return std::u16string();
  quake->m_NearestCode = place.code;
  quake->m_NearestName = place.name;
  quake->m_NearestCountry = place.country;
  quake->m_NearestDistance = static_cast<int>(place.distance);
  return nvtext::Format(u"%s %s %s, %s%s", DistanceText(place.distance).c_str(),
                        Text(LoadLanguageString(IDS_EARTHQUAKE_FROM, u"from")).c_str(),
                        place.name.GetText(), place.country.GetText(), separator.c_str());
}

// The text naming the nearest of the user's locations within 1000 km; empty when none is.
std::u16string DescribeNearestLocation(const CEarthquake& quake, const std::u16string& separator) {
  CLocationListLock lock;
  CWeatherForecast** locations = GetLocationArray();
  const int count = GetLocationCount();
  float best = kNearKm;
  CWeatherForecast* nearest = nullptr;
  for (int i = 0; locations && i < count; ++i) {
    CWeatherForecast* location = locations[i];
    if (!location) continue;
    const float distance = DistanceToEarthquake(quake, location->m_Latitude, location->m_Longitude);
    if (distance < best) {
      best = distance;
      nearest = location;
    }
  }
  if (!nearest) return std::u16string();
  return nvtext::Format(u"%s %s %s%s", DistanceText(best).c_str(),
                        Text(LoadLanguageString(IDS_EARTHQUAKE_FROM, u"from")).c_str(),
                        nearest->m_CityName.IsEmpty() ? u"" : nearest->m_CityName.GetText(),
                        separator.c_str());
}

void Notify(const CEarthquake& quake, const std::u16string& nearLocation,
            const std::u16string& nearbyPlace, const std::u16string& separator, DWORD options) {
  CTemplateNotification event;
  const bool major = quake.m_Magnitude >= kMajorMagnitude;
  event.title.Set(
      major ? Text(LoadLanguageString(IDS_EARTHQUAKE_TITLE_MAJOR, u"Major earthquake")).c_str()
            : Text(LoadLanguageString(IDS_EARTHQUAKE_TITLE, u"Earthquake")).c_str());
  const std::u16string text =
      nvtext::Format(u"%s %2.1f %s %s%s%s%s%s",
                     Text(LoadLanguageString(IDS_EARTHQUAKE_MAGNITUDE, u"Magnitude")).c_str(),
                     (double)quake.m_Magnitude,
                     Text(LoadLanguageString(IDS_EARTHQUAKE_DEPTH, u"at a depth of")).c_str(),
                     DepthText(quake.m_Depth).c_str(), separator.c_str(), nearLocation.c_str(),
                     nearbyPlace.c_str(), quake.m_Place.GetText());
  event.text.Set(text.c_str());
  event.kind = kEarthquakeEventKind;
  event.eventTime = quake.m_Time;
  if (options & NOTIFY_EARTHQUAKE_EXPIRES) {
    event.expiryTime = quake.m_Time;
    AddToSystemTime(&event.expiryTime, 0, 0, 0, 12, 0, 0);
  }
  event.lParam = 2;
  event.key = -1;
  event.number3 = 6;
  event.number4 = -1;
  AddNotificationEvent(event);
}

SharedString FeedUrl() {
  SharedString url =
      ReadServerSetting(EARTHQUAKE_FEED_SERVER_SETTING, DEFAULT_EARTHQUAKE_FEED_SERVER);
  url.Append(EARTHQUAKE_FEED_PATH);
  return url;
}

// Why the feed did not come whole, in words for the log and the status, as a location's page
// failure reads.
std::u16string FetchFailureText(const CDownloadHandler& handler, const CUpdaterFetchResult& fetched) {
  if (!handler.GetFailureReason().empty()) return handler.GetFailureReason();
  if (fetched.status == 0) return u"no answer";
  if (fetched.status == NV_DOWNLOAD_STATUS_OK) return u"an empty answer";
  WCHAR text[32];
  swprintf(text, 32, u"HTTP %lu", static_cast<unsigned long>(fetched.status));
  return text;
}

// The name the run's notification of failed downloads gives the earthquakes, in the person's
// language; the same name takes the failure back.
std::u16string EarthquakesFailureName() {
  WCHAR name[64];
  return LoadLocalizedString(kTextEarthquakesFailed, name, 64) ? name : u"Earthquakes";
}

// An earthquake download that stored nothing: the log, the status and the run's notification
// say why; the quakes stored before stay, with their time stamp.
void TellEarthquakeFailure(const std::u16string& why) {
  LogMessage(u"DownloadEarthquakes - failed - %s - nothing stored", why.c_str());
  SYSTEMTIME now;
  GetSystemTime(&now);
  WCHAR failure[256];
  swprintf(failure, 256, u"%04d/%02d/%02d %02d:%02d:%02d %s", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond, why.c_str());
  if (!RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, EARTHQUAKE_DOWNLOAD_FAILURE,
                               failure))
    LogMessage(u"DownloadEarthquakes - ERROR - the failure was not stored");
  NotifyFailure(EarthquakesFailureName().c_str());
}

// The earthquakes stored: an earlier failure is told no more.
void ForgetEarthquakeFailure() {
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, EARTHQUAKE_DOWNLOAD_FAILURE);
  WithdrawFailure(EarthquakesFailureName().c_str());
}

}  // namespace

float DistanceToEarthquake(const CEarthquake& quake, double latitude, double longitude) {
  float distance = 0.0f, bearing = 0.0f;
  CalculateDistanceAndBearing(quake.m_Latitude, quake.m_Longitude, latitude, longitude, &distance,
                              &bearing);
  return distance;
}

bool AddEarthquake(CEarthquakeList& list, const CEarthquake& reported,
                   const EarthquakeFeedIds* feedIds) {
  // A revision of a listed quake is told again only when it makes the quake a major one.
  const CEarthquake* listed = list.Find(reported, feedIds);
  const bool becameMajor =
      listed && listed->m_Magnitude < kMajorMagnitude && reported.m_Magnitude >= kMajorMagnitude;
  // A report that changes nothing of a listed quake leaves it as it is.
  if (listed && !becameMajor && !ReportChangesQuake(*listed, reported)) return false;
  if (!list.Add(reported, feedIds) && !becameMajor) return false;
  CEarthquake quake = reported;
  const DWORD options = NotificationOptions();
  const std::u16string separator = (options & NOTIFY_LINE_BREAK_HTML) ? u"<br/>" : u"\n";
  const std::u16string nearbyPlace = DescribeNearestPlace(&quake, separator);
  const std::u16string nearLocation = DescribeNearestLocation(quake, separator);
  const bool major = (options & NOTIFY_EARTHQUAKE_MAJOR) && quake.m_Magnitude >= kMajorMagnitude;
  const bool wanted =
      becameMajor
          ? major
          : major || ((options & NOTIFY_EARTHQUAKE_NEAR_LOCATION) && !nearLocation.empty()) ||
                (options & NOTIFY_EARTHQUAKE_EVERY);
  if (wanted) Notify(quake, nearLocation, nearbyPlace, separator, options);
  // The listed quake takes the nearest place found.
  (void)list.Add(quake);
  Sleep(0);
  return true;
}

bool DownloadEarthquakes(const Deadline& runDeadline) {
  if (NVUpdateOptions().GetExpireEarthquakes() == 0) return false;
  LogMessage(u"Downloading earthquake data");
  auto handler = std::make_unique<CDownloadHandler>();
  BroadcastUpdating(NV_UPDATING_STAGE_EARTHQUAKES);
  const SharedString url = FeedUrl();
  CUpdaterFetchRequest request(runDeadline);
  request.expectedSize = kExpectedFeedSize;
  CUpdaterFetchResult fetched;
  if (!FetchWithUpdaterSettings(handler.get(), url.GetText(), request, &fetched)) {
    LogMessage(u"DownloadEarthquakes - download failed (%lu)",
               static_cast<unsigned long>(fetched.status));
    TellEarthquakeFailure(FetchFailureText(*handler, fetched));
    return false;
  }
  std::unique_ptr<WCHAR[]> page = std::move(fetched.page);
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  BroadcastUpdating(NV_UPDATING_STAGE_EARTHQUAKES);
  LogMessage(u"Downloaded earthquake data - processing...");
  std::u16string why;
  if (!MergeEarthquakeFeed(page.get(), now, &why)) {
    TellEarthquakeFailure(why);
    return false;
  }
  ForgetEarthquakeFailure();
  return true;
}

bool MergeEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now, std::u16string* why) {
  std::u16string ownWhy;
  if (!why) why = &ownWhy;
  SYSTEMTIME cutoff = now;
  AddToSystemTime(&cutoff, 0, 0, -NVUpdateOptions().GetExpireEarthquakes(), 0, 0, 0);
  // The same feed merged again changes nothing, and then the thousand stored quakes are not
  // written again.
  bool changed = !ListedNewestFirst(EarthquakeList());
  const std::vector<CEarthquake> reports = ReadEarthquakeFeed(page, now);
  EarthquakeFeedIds feedIds;
  for (const CEarthquake& quake : reports) {
    if (!quake.m_Id.IsEmpty()) feedIds.insert(quake.m_Id.GetText());
  }
  for (const CEarthquake& quake : reports) {
    // A quake the expiry drops at once is neither added nor notified.
    if (DiffHours(&cutoff, &quake.m_Time) > 0.0f) continue;
    const CEarthquake* listed = EarthquakeList().Find(quake, &feedIds);
    if (!listed || ReportChangesQuake(*listed, quake)) changed = true;
    (void)AddEarthquake(EarthquakeList(), quake, &feedIds);
  }
  const int count = EarthquakeList().GetCount();
  EarthquakeList().RemoveExpired(cutoff, now);
  if (EarthquakeList().GetCount() != count || !ListedNewestFirst(EarthquakeList())) changed = true;
  EarthquakeList().SortNewestFirst();
  if (EarthquakeList().KeepFirst(NV_MAX_EARTHQUAKES)) {
    changed = true;
    LogMessage(u"DownloadEarthquakes - only the newest %d earthquakes kept", NV_MAX_EARTHQUAKES);
  }
  if (changed && !SaveEarthquakes(EarthquakeList(), false)) {
    *why = CountRefusedStore();
    LogMessage(u"DownloadEarthquakes - ERROR - the earthquakes were not stored");
    // The list is what is stored again, so that the next feed finds its quakes new and stores
    // them (the notifications of this one were raised already).
    (void)EarthquakeList().LoadFromRegistry();
    return false;
  }
  BroadcastReloadEarthquakes();
  if (!SaveEarthquakeDownloadTime(false)) {
    *why = CountRefusedStore();
    LogMessage(u"DownloadEarthquakes - ERROR - the time of the download was not stored");
    return false;
  }
  LogMessage(u"DownloadEarthquakes - %d earthquakes stored", EarthquakeList().GetCount());
  return true;
}

int GetEarthquakeUpdateLevel(const SYSTEMTIME& now) {
  return EarthquakeList().GetDataAgeLevel(now);
}
