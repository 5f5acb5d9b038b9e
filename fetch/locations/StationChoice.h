// The choice of the record that gives a location's current conditions: of its weather stations
// the one whose report is freshest, nearest and, with wind, most likely to describe the
// location, or the location's own record; and the alert options with which the alerts of
// station reports become shell notifications.
#pragma once

#include "platform/base/types.h"

class CWeatherFeed;
class CWeatherForecast;
class CWeatherRecord;

// Hours from the record's time to now (UTC); true when above 0 and below the maximum.
bool GetObservationAge(const CWeatherRecord* record, float maximumHours, float* age);
// The station's score (lower is better): its report's age, less a wind bonus, plus a distance
// penalty; false when the station cannot give the current conditions.
bool CanThisICAOStationBeUsedForCurrentConditions(CWeatherForecast* location, int station,
                                                  float* score);
// All given bits are set in the location's Options.
bool HasOptionFlags(CWeatherForecast* location, DWORD bits);
// The location's Options when alerts apply to the station (-1: all stations), else 0.
DWORD GetAlertOptions(CWeatherForecast* location, int station);
// Alerts of the station raise shell notifications.
bool LocationWantsAlerts(CWeatherForecast* location, int station);
// Chooses the station of the current conditions; the choice is stored (ActiveICAOStation, by
// the station's code among the stations stored now) only when it changed what the run held.
// False when nothing could be chosen.
bool DetermineTheBestCurrentConditions(CWeatherFeed* feed, const SYSTEMTIME& now);
// The station alerts of a METAR run as shell notification events.
void PostCurrentConditionsAlerts(CWeatherFeed* feed);
