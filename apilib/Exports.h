// The library's exported functions under their decorated names: the C++ spelling of each
// signature, which programs built against a C++ declaration look for. The plain (C) names are
// aliases of the same entries (Exports.cpp), and the process-wide reader lives here.
#pragma once

#include "apilib/WeatherApi.h"
#include "platform/base/types.h"

bool GetCurrentWeather(unsigned char** red, unsigned char** green, unsigned char** blue,
                       unsigned char** alpha, tagSIZE* size,
                       _QuelmorNVUtils_CurrentConditions* conditions);
bool GetWeatherIconForDate(_SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                           unsigned char** blue, unsigned char** alpha, tagSIZE* size, int* low,
                           int* high);
bool GetMoonIconForDate(_SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                        unsigned char** blue, unsigned char** alpha, tagSIZE* size);
