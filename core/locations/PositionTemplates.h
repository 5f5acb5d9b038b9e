// Weather for any place by its position, with no set-up: the suite ships three templates
// (forecast, current conditions, recent history) that fetch a public service keyed by position.
// Every location the suite makes with a known position (the default locations, and the
// add-location commands by coordinates, network position or GPS) is given them here, in one
// place, so that all of them follow the same rules and the same code form.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CWeatherForecast;

// The shipped templates, in the installation's "templates" folder.
#define POSITION_TEMPLATE_FORECAST u"OpenMeteoForecast.cwf"
#define POSITION_TEMPLATE_CURRENT u"OpenMeteoCurrent.cwf"
#define POSITION_TEMPLATE_HISTORY u"OpenMeteoHistory.cwf"

// The template code of a position: "latitude=%.4f&longitude=%.4f", North and East positive,
// '.' as the decimal point. longitudeWest is West-positive, as the suite stores longitudes.
// Empty when the position is not one (a latitude beyond 90 degrees, a longitude beyond 180, or
// not a number).
SharedString FormatPositionCode(double latitude, double longitudeWest);

// Gives the location the shipped templates, run with its position as the code, wherever the
// location's sources would otherwise use templates that are not shipped:
// - a forecast or historical source of the default template becomes the location's own
//   template (source 3) with CWFFFilename/CWFFCityCode or CWHFFilename/CWHFCityCode;
// - a current-conditions source that runs the location's own template (4 or 5) whose file is
//   not in the installation (the alerts template of the Parts is not shipped) becomes source 5
//   with CWFCFilename/CWFCCityCode. Sources of weather stations keep their stations.
// A source switched off, and a template of the user's own that is there, stay as they are.
// Nothing is saved: the caller saves the location as it saves any new one. False, with the
// location unchanged, when its position is not one.
[[nodiscard]] bool UsePositionTemplates(CWeatherForecast* location);
