// What the weather library's three functions do, on the library's one reader object: the home
// location's current conditions with their icon, the day icon and temperatures of a forecast
// date, and the moon icon of a date. The exported names only pass their arguments on.
#pragma once

#include "platform/base/types.h"

// The caller-facing record and sizes, with the system's types this library already has.
#define QUELMORNVUTILS_HAVE_SYSTEM_TYPES
#define QUELMORNVUTILS_NO_PROTOTYPES
#include "apilib/include/QuelmorNVUtils.h"

class CHomeWeatherReader;

// Each returns false at once without a reader.
[[nodiscard]] bool GetCurrentWeatherImpl(CHomeWeatherReader* reader, BYTE** red, BYTE** green,
                                         BYTE** blue, BYTE** alpha, SIZE* size,
                                         _QuelmorNVUtils_CurrentConditions* conditions);
[[nodiscard]] bool GetWeatherIconForDateImpl(CHomeWeatherReader* reader, const SYSTEMTIME* date,
                                             BYTE** red, BYTE** green, BYTE** blue, BYTE** alpha,
                                             SIZE* size, int* low, int* high);
[[nodiscard]] bool GetMoonIconForDateImpl(CHomeWeatherReader* reader, const SYSTEMTIME* date,
                                          BYTE** red, BYTE** green, BYTE** blue, BYTE** alpha,
                                          SIZE* size);

// Writes the fields the record's cbSize allows from the weather record, the condition text in
// its day or night wording; true when the fields up to the condition text were written.
class CWeatherRecord;
[[nodiscard]] bool FillCurrentConditions(const CWeatherRecord& record,
                                         _QuelmorNVUtils_CurrentConditions* conditions, bool day);
