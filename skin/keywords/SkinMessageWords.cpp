// One reading of the message words for both evaluators: the numbering of alerts, user texts
// and station alerts is the same wherever a skin names them.
#include "skin/keywords/SkinMessageWords.h"

#include "core/locations/WeatherForecast.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"

namespace {

// The number after the first layout that reads (TextHelpers.h); -1 (every message) when none
// does.
int ReadNumber(LPCWSTR keyword, std::initializer_list<LPCWSTR> forms) {
  // The first form that yields a number wins: "ALERT-2" gives 2 through "ALERT-%", and a bare
  // "ALERT" fits none and gives -1.
  for (LPCWSTR form : forms) {
    int n = 0;
    if (ScanWholeNumbers(keyword, form, INT_MIN, INT_MAX, {&n}) == 1) return n;
  }
  return -1;
}

void ReadAnyAlert(CWeatherForecast& location, SharedString& text) {
  // Current-condition alerts come first. Only when they give no text is one other source asked:
  // the forecast message if valid, else the general alert.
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
  // Emptied before any test, so a false result never leaves the caller an earlier keyword's text.
  text.Set(u"");
  if (location == nullptr || keyword == nullptr) return false;
  // Must precede the plain "ALERT" test, which "ALERT-ANY" would also pass. Without anyAlert that
  // spelling does fall through to it and reads every alert, while "ANYALERT" matches nothing and
  // returns false.
  if (anyAlert && (StartsWith(keyword, u"ANYALERT") || StartsWith(keyword, u"ANY-ALERT") ||
                   StartsWith(keyword, u"ALERTANY") || StartsWith(keyword, u"ALERT-ANY"))) {
    ReadAnyAlert(*location, text);
    return true;
  }
  if (StartsWith(keyword, u"ALERT-CURRENT-CONDITION") ||
      StartsWith(keyword, u"ALERTCURRENTCONDITION")) {
    const int station =
        ReadNumber(keyword, {u"ALERT-CURRENT-CONDITIONS-%", u"ALERT-CURRENT-CONDITION-%",
                             u"ALERTCURRENTCONDITION%", u"ALERTCURRENTCONDITIONS%"});
    location->GetAlertCurrentMsg(text, station, nullptr, -1);
    return true;
  }
  // Like the current-condition words, this longer word has to be tested before "ALERT", its own
  // prefix.
  if (StartsWith(keyword, u"ALERT-FORECAST") || StartsWith(keyword, u"ALERTFORECAST")) {
    location->GetAlertForecastMsg(text, true, -1);
    return true;
  }
  if (StartsWith(keyword, u"ALERT")) {
    location->GetAlertMsg(text, ReadNumber(keyword, {u"ALERT-%", u"ALERT%"}));
    return true;
  }
  if (StartsWith(keyword, u"USER")) {
    location->GetUserMsg(text, ReadNumber(keyword, {u"USER-%", u"USER%"}));
    return true;
  }
  if (StartsWith(keyword, u"FORECASTUSERTEXT")) {
    // A missing record or text still counts as a known word: the result is true with empty text.
    if (record != nullptr && record->ForecastUserText != nullptr)
      text.Set(record->ForecastUserText);
    return true;
  }
  return false;
}
