/* QuelmorNVUtils: the suite's weather for other programs of the device.
 *
 * A program that wants to show the home location's current weather, or the weather and moon icon
 * of a date, loads the library "QuelmorNVUtils.dll" of the suite's installation folder by name
 * (dlopen) and finds the functions by their names (dlsym); it links nothing else of the suite.
 * The library reads what the updater stored and starts the updater for an automatic download when
 * that data is due. Call it from one thread at a time.
 *
 * What the functions hand out (the six texts of a filled record and the four icon planes) belongs
 * to the caller: free each with QuelmorNVUtils_Free (C++ callers may use delete[] as well).
 *
 * Icon planes: four arrays of bytes, red, green, blue and alpha, each width x height bytes, rows
 * top to bottom with no gap; the size argument asks for a size and tells the size delivered.
 */
#ifndef QUELMORNVUTILS_H
#define QUELMORNVUTILS_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

/* The system's own types; a program that has them already defines QUELMORNVUTILS_HAVE_SYSTEM_TYPES.
 */
#ifndef QUELMORNVUTILS_HAVE_SYSTEM_TYPES
struct tagSIZE {
  int32_t cx;
  int32_t cy;
};

struct _SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
#endif

/* The home location's current conditions. Set cbSize to the size of your record: below
 * QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY nothing is written, from there up to
 * QUELMORNVUTILS_CONDITIONS_SIZE every field but HasTimeOfDay, from there on all of them.
 * Temperatures, pressure, visibility and speeds are in the display units the user chose. */
struct _QuelmorNVUtils_CurrentConditions {
  uint32_t cbSize;
  int32_t Temperature;
  int32_t FeelsLikeTemperature;
  int32_t DewPoint;
  char16_t* TemperatureUnitText; /* the unit letter, without degree sign */
  int32_t Humidity;              /* percent */
  int32_t Pressure;
  char16_t* PressureUnitText;
  int32_t PressureTendency; /* 0 unknown, 1 rising, 2 steady, 3 falling */
  int32_t Visibility;
  char16_t* DistanceUnitText;
  int32_t WindSpeed;
  int32_t WindDirection; /* 0-15 the compass points from N clockwise, 16 variable, 17 calm */
  int32_t WindGust;
  char16_t* SpeedUnitText;
  char16_t* WindDirectionText;
  struct _SYSTEMTIME ObservationTime; /* as stored with the weather */
  char16_t* ConditionText;
  uint8_t HasTimeOfDay; /* 0 or 1 */
};

#define QUELMORNVUTILS_CONDITIONS_SIZE (sizeof(struct _QuelmorNVUtils_CurrentConditions))
#define QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY \
  (offsetof(struct _QuelmorNVUtils_CurrentConditions, HasTimeOfDay))

#ifdef __cplusplus
static_assert(sizeof(void*) != 8 || QUELMORNVUTILS_CONDITIONS_SIZE == 120, "record layout");
static_assert(sizeof(void*) != 8 || QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY == 112,
              "record layout");
#else
_Static_assert(sizeof(void*) != 8 || QUELMORNVUTILS_CONDITIONS_SIZE == 120, "record layout");
_Static_assert(sizeof(void*) != 8 || QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY == 112,
               "record layout");
#endif

/* The functions as dlsym finds them under their plain names. */
typedef bool (*QuelmorNVUtils_GetCurrentWeatherFn)(
    unsigned char** red, unsigned char** green, unsigned char** blue, unsigned char** alpha,
    struct tagSIZE* size, struct _QuelmorNVUtils_CurrentConditions* conditions);
typedef bool (*QuelmorNVUtils_GetWeatherIconForDateFn)(struct _SYSTEMTIME* date,
                                                       unsigned char** red, unsigned char** green,
                                                       unsigned char** blue, unsigned char** alpha,
                                                       struct tagSIZE* size, int* low, int* high);
typedef bool (*QuelmorNVUtils_GetMoonIconForDateFn)(struct _SYSTEMTIME* date, unsigned char** red,
                                                    unsigned char** green, unsigned char** blue,
                                                    unsigned char** alpha, struct tagSIZE* size);
typedef void (*QuelmorNVUtils_FreeFn)(void* memory);

#ifndef QUELMORNVUTILS_NO_PROTOTYPES
#ifdef __cplusplus
extern "C" {
#endif

/* Fills the record (as cbSize allows) from the station's current conditions, or from the next
 * timed forecast record once those have expired, and makes the matching day or night icon. True
 * when the record was filled or the icon made; false when there is no weather to report. */
bool GetCurrentWeather(unsigned char** red, unsigned char** green, unsigned char** blue,
                       unsigned char** alpha, struct tagSIZE* size,
                       struct _QuelmorNVUtils_CurrentConditions* conditions);

/* The day icon and the low and high temperature (either pointer may be null) of the forecast day
 * of the date. The temperatures are written whenever the day is in the forecast; the result says
 * whether the icon was made. */
bool GetWeatherIconForDate(struct _SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                           unsigned char** blue, unsigned char** alpha, struct tagSIZE* size,
                           int* low, int* high);

/* The moon icon of the date; needs no weather. */
bool GetMoonIconForDate(struct _SYSTEMTIME* date, unsigned char** red, unsigned char** green,
                        unsigned char** blue, unsigned char** alpha, struct tagSIZE* size);

/* Frees a text or an icon plane handed out by the functions above; null is allowed. */
void QuelmorNVUtils_Free(void* memory);

#ifdef __cplusplus
}
#endif
#endif

#endif /* QUELMORNVUTILS_H */
