// The alert texts of aviation reports: strong wind that is stronger than before, thunder, and
// significant weather that is worse than before. The METAR decoder composes a station's
// current-conditions alert from them and the TAF decoder the alerts of forecast periods, so both
// speak of the same weather in the same words.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherRecord;

// The alert class bits of a composed alert.
constexpr int kAlertClassWind = 0x400000;
constexpr int kAlertClassWeather = 0x800000;
constexpr int kAlertClassBoth = 0xc00000;

// Wind of at least 32.7 mph (speed or gust) whose Beaufort force exceeds that of the station's
// stored observation: "<category> <speed> <direction>" (with " <gusting> <gust>").
bool BuildWindAlertText(CWeatherForecast* location, int station, const CWeatherRecord& record,
                        SharedString& out);
// The record's condition text in its day form (the caller has seen thunder).
bool GetThunderAlertText(CWeatherForecast* location, int station, const CWeatherRecord& record,
                         SharedString& out);
// The record's condition text in its day form when the severity is above 0 and above that of
// the station's stored observation.
bool GetWeatherAlertText(CWeatherForecast* location, int station, const CWeatherRecord& record,
                         int severity, SharedString& out);
// Composes and stores the station's current-conditions alert (deleted when there is none).
void SetCurrentConditionAlert(BYTE thunder, int severity, const CWeatherRecord& observation,
                              int station, CWeatherForecast* location);
// The alert text of a forecast period, with its class bits; an empty text when nothing is
// worth an alert. With start and end the period's times are put in front.
void BuildForecastAlertText(BYTE thunder, int severity, const CWeatherRecord& period, int station,
                            CWeatherForecast* location, SharedString& out, LPCWSTR start,
                            LPCWSTR end, int* flags);
