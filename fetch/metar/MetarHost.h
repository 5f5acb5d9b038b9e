// What the METAR and TAF decoders need of the updater around them: its abort flag, the time
// texts of alerts, the alert options of a location and the shell notification events. The
// decoders live with the other weather sources and know nothing of the engine; the engine's
// location feed answers these, and tests answer them with a small host of their own.
#pragma once

#include "platform/base/types.h"

class CWeatherForecast;
struct CTemplateNotification;

class IMetarHost {
 public:
  virtual ~IMetarHost() = default;
  // The updater is stopping: decoding ends and no alert is raised.
  virtual bool IsUpdaterAborted() = 0;
  // A time of a forecast period as the user reads it (device time, with the location's time).
  virtual void FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast* location, WCHAR* buffer,
                                int size) = 0;
  // The location's alert options for all of its stations (0 when it shows no alerts).
  virtual int GetAlertOptions(CWeatherForecast* location) = 0;
  // Adds one shell notification event.
  virtual void AddEvent(const CTemplateNotification& event) = 0;
  // Brings the location's event of the kind up to date with the times (empty: none).
  virtual void UpdateEventByType(int kind, int locationIndex, const SYSTEMTIME& start,
                                 const SYSTEMTIME& end) = 0;
};
