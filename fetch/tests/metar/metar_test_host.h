// A host for the aviation report decoders in tests: no abort, plain UTC time texts, alert options
// as the test sets them, and the notification events kept in a list to look at.
#pragma once

#include <string>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/text/wtext.h"

class CTestMetarHost : public IMetarHost {
 public:
  bool IsUpdaterAborted() override { return aborted; }
  void FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast*, WCHAR* buffer,
                        int size) override {
    swprintf(buffer, size, u"%02d %02d:%02d", utc.wDay, utc.wHour, utc.wMinute);
  }
  int GetAlertOptions(CWeatherForecast*) override { return alertOptions; }
  void AddEvent(const CTemplateNotification& event) override {
    events.push_back(nvtext::ToUtf8(event.title.GetText()) + "|" +
                     nvtext::ToUtf8(event.text.GetText()));
  }
  void UpdateEventByType(int, int, const SYSTEMTIME&, const SYSTEMTIME&) override { ++updates; }

  bool aborted = false;
  int alertOptions = -1;
  int updates = 0;
  std::vector<std::string> events;
};
