// The location feed as the host of the aviation report decoders: the updater's abort flag, its
// time texts, the location's alert options and the notification events.
#include "fetch/locations/LocationTimeText.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/notify/ShellNotifications.h"

namespace {

// The date style of period times in alerts: the relative day and the time.
constexpr int kPeriodDateStyle = 5;

}  // namespace

void CWeatherFeed::FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast* location,
                                    WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  FormatLocationAndDeviceTime(&utc, location, buffer, size, kPeriodDateStyle);
}

int CWeatherFeed::GetAlertOptions(CWeatherForecast* location) {
  return static_cast<int>(::GetAlertOptions(location, -1));
}

void CWeatherFeed::AddEvent(const CTemplateNotification& event) { AddNotificationEvent(event); }

void CWeatherFeed::UpdateEventByType(int kind, int locationIndex, const SYSTEMTIME& start,
                                     const SYSTEMTIME& end) {
  // The decoder has no new words for the alert, only its times: the stored event keeps its own.
  UpdateEventTimesByType(&GetUpdaterNotificationEvents(), kind, start, end, locationIndex);
}
