// One reading of the message words for both evaluators: the numbering of alerts, user texts
// and station alerts is the same wherever a skin names them.
#include "skin/keywords/SkinMessageWords.h"

#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"

namespace {

// The number after the first form that reads; -1 (every message) when none does.
int ReadNumber(LPCWSTR keyword, std::initializer_list<LPCWSTR> forms) {
  for (LPCWSTR form : forms) {
    int n = 0;
    if (swscanf(keyword, form, &n) == 1) return n;
  }
  return -1;
}

void ReadAnyAlert(CWeatherForecast& location, SharedString& text) {
  location.GetAlertCurrentMsg(text, -1, nullptr, -1);
  if (!text.IsEmpty()) return;
  if (location.IsAlertForecastMsgValid())
    location.GetAlertForecastMsg(text, true, -1);
  else
    location.GetAlertMsg(text, -1);
}

}  // namespace

bool ReadSkinMessageWord(CWeatherForecast* location, CWeatherRecord* record, LPCWSTR keyword,
                         bool anyAlert, SharedString& text) {
  text.Set(u"");
  if (location == nullptr || keyword == nullptr) return false;
  if (anyAlert && (StartsWith(keyword, u"ANYALERT") || StartsWith(keyword, u"ANY-ALERT") ||
                   StartsWith(keyword, u"ALERTANY") || StartsWith(keyword, u"ALERT-ANY"))) {
    ReadAnyAlert(*location, text);
    return true;
  }
  if (StartsWith(keyword, u"ALERT-CURRENT-CONDITION") ||
      StartsWith(keyword, u"ALERTCURRENTCONDITION")) {
    const int station =
        ReadNumber(keyword, {u"ALERT-CURRENT-CONDITIONS-%d", u"ALERT-CURRENT-CONDITION-%d",
                             u"ALERTCURRENTCONDITION%d", u"ALERTCURRENTCONDITIONS%d"});
    location->GetAlertCurrentMsg(text, station, nullptr, -1);
    return true;
  }
  if (StartsWith(keyword, u"ALERT-FORECAST") || StartsWith(keyword, u"ALERTFORECAST")) {
    location->GetAlertForecastMsg(text, true, -1);
    return true;
  }
  if (StartsWith(keyword, u"ALERT")) {
    location->GetAlertMsg(text, ReadNumber(keyword, {u"ALERT-%d", u"ALERT%d"}));
    return true;
  }
  if (StartsWith(keyword, u"USER")) {
    location->GetUserMsg(text, ReadNumber(keyword, {u"USER-%d", u"USER%d"}));
    return true;
  }
  if (StartsWith(keyword, u"FORECASTUSERTEXT")) {
    if (record != nullptr && record->ForecastUserText != nullptr)
      text.Set(record->ForecastUserText);
    return true;
  }
  return false;
}
