/* nvweather_example: how another program of the device uses the suite's weather library. It
 * loads QuelmorNVUtils.dll by its path with dlopen, finds the functions by their plain names and
 * prints what they hand out, one "name=value" line each, freeing everything with the library's
 * own QuelmorNVUtils_Free.
 *
 *   nvweather_example LIBRARY current [WIDTH HEIGHT [CBSIZE]]
 *   nvweather_example LIBRARY icon YYYY-MM-DD[THH:MM] [WIDTH HEIGHT]
 *   nvweather_example LIBRARY moon YYYY-MM-DD [WIDTH HEIGHT]
 *
 * The library finds the device through NIMBOVA_DEVICE, as every program of the device does.
 * Exit code 0 when the function returned true, 1 when it returned false, 2 on a usage or
 * loading error. */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QuelmorNVUtils.h"

static QuelmorNVUtils_FreeFn g_free;

/* A UTF-16 text as UTF-8 on standard output. */
static void PrintText(const char* name, char16_t* owned) {
  const char16_t* text = owned;
  printf("%s=", name);
  for (; text && *text; ++text) {
    unsigned c = *text;
    if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
      ++text;
    }
    if (c < 0x80) {
      putchar((int)c);
    } else if (c < 0x800) {
      putchar((int)(0xC0 | (c >> 6)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      putchar((int)(0xE0 | (c >> 12)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else {
      putchar((int)(0xF0 | (c >> 18)));
      putchar((int)(0x80 | ((c >> 12) & 0x3F)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    }
  }
  putchar('\n');
  g_free(owned);
}

/* The icon's size, and the centre pixel of each plane; then the planes are freed. */
static void PrintIcon(unsigned char* planes[4], const struct tagSIZE* size) {
  if (!planes[0]) {
    printf("icon=none\n");
    return;
  }
  size_t centre = (size_t)(size->cy / 2) * (size_t)size->cx + (size_t)(size->cx / 2);
  printf("icon=%dx%d\n", (int)size->cx, (int)size->cy);
  printf("icon_centre=%u,%u,%u,%u\n", planes[0][centre], planes[1][centre], planes[2][centre], planes[3][centre]);
  printf("icon_corner_alpha=%u\n", planes[3][0]);
  for (int i = 0; i < 4; ++i) g_free(planes[i]);
}

/* A whole decimal number from lowest to highest, the whole text; 0 for anything else (atoi and
 * a plain "%d" would wrap a number too large into another). */
static int ReadNumber(const char* text, long lowest, long highest, long* value) {
  char* end = NULL;
  errno = 0;
  long read = strtol(text, &end, 10);
  if (end == text || *end != 0 || errno == ERANGE || read < lowest || read > highest) return 0;
  *value = read;
  return 1;
}

/* "YYYY-MM-DD", or with a time of day "YYYY-MM-DDTHH:MM"; each field no longer than the form's,
 * so that none can wrap. */
static int ReadDate(const char* text, struct _SYSTEMTIME* date) {
  int year, month, day, hour = 0, minute = 0;
  int read = sscanf(text, "%4d-%2d-%2dT%2d:%2d", &year, &month, &day, &hour, &minute);
  if (read != 3 && read != 5) return 0;
  memset(date, 0, sizeof *date);
  date->wYear = (uint16_t)year;
  date->wMonth = (uint16_t)month;
  date->wDay = (uint16_t)day;
  date->wHour = (uint16_t)hour;
  date->wMinute = (uint16_t)minute;
  return 1;
}

static int Current(void* library, struct tagSIZE* size, uint32_t cbSize) {
  QuelmorNVUtils_GetCurrentWeatherFn get = (QuelmorNVUtils_GetCurrentWeatherFn)dlsym(library, "GetCurrentWeather");
  if (!get) return 2;
  struct _QuelmorNVUtils_CurrentConditions record;
  /* A pattern the library must leave where cbSize does not reach. */
  memset(&record, 0xAB, sizeof record);
  record.cbSize = cbSize;
  unsigned char* planes[4] = {0};
  bool result = get(&planes[0], &planes[1], &planes[2], &planes[3], size, &record);
  printf("result=%d\n", result ? 1 : 0);
  if (result && cbSize >= QUELMORNVUTILS_CONDITIONS_SIZE_WITHOUT_TIME_OF_DAY) {
    printf("Temperature=%d\nFeelsLikeTemperature=%d\nDewPoint=%d\n", (int)record.Temperature,
           (int)record.FeelsLikeTemperature, (int)record.DewPoint);
    PrintText("TemperatureUnitText", record.TemperatureUnitText);
    printf("Humidity=%d\nPressure=%d\n", (int)record.Humidity, (int)record.Pressure);
    PrintText("PressureUnitText", record.PressureUnitText);
    printf("PressureTendency=%d\nVisibility=%d\n", (int)record.PressureTendency, (int)record.Visibility);
    PrintText("DistanceUnitText", record.DistanceUnitText);
    printf("WindSpeed=%d\nWindDirection=%d\nWindGust=%d\n", (int)record.WindSpeed, (int)record.WindDirection,
           (int)record.WindGust);
    PrintText("SpeedUnitText", record.SpeedUnitText);
    PrintText("WindDirectionText", record.WindDirectionText);
    const struct _SYSTEMTIME* t = &record.ObservationTime;
    printf("ObservationTime=%04u/%02u/%02u %02u:%02u:%02u\n", t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute,
           t->wSecond);
    PrintText("ConditionText", record.ConditionText);
  } else {
    printf("Temperature_raw=0x%08x\n", (unsigned)record.Temperature);
  }
  printf("HasTimeOfDay=%u\n", record.HasTimeOfDay);
  PrintIcon(planes, size);
  return result ? 0 : 1;
}

static int Icon(void* library, const char* dateText, struct tagSIZE* size) {
  QuelmorNVUtils_GetWeatherIconForDateFn get =
      (QuelmorNVUtils_GetWeatherIconForDateFn)dlsym(library, "GetWeatherIconForDate");
  struct _SYSTEMTIME date;
  if (!get || !ReadDate(dateText, &date)) return 2;
  unsigned char* planes[4] = {0};
  int low = -12345, high = -12345;
  bool result = get(&date, &planes[0], &planes[1], &planes[2], &planes[3], size, &low, &high);
  printf("result=%d\nlow=%d\nhigh=%d\n", result ? 1 : 0, low, high);
  PrintIcon(planes, size);
  return result ? 0 : 1;
}

static int Moon(void* library, const char* dateText, struct tagSIZE* size) {
  QuelmorNVUtils_GetMoonIconForDateFn get = (QuelmorNVUtils_GetMoonIconForDateFn)dlsym(library, "GetMoonIconForDate");
  struct _SYSTEMTIME date;
  if (!get || !ReadDate(dateText, &date)) return 2;
  unsigned char* planes[4] = {0};
  bool result = get(&date, &planes[0], &planes[1], &planes[2], &planes[3], size);
  printf("result=%d\n", result ? 1 : 0);
  PrintIcon(planes, size);
  return result ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LIBRARY current|icon DATE|moon DATE [WIDTH HEIGHT [CBSIZE]]\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  g_free = (QuelmorNVUtils_FreeFn)dlsym(library, "QuelmorNVUtils_Free");
  if (!g_free) return 2;
  const int dated = strcmp(argv[2], "current") != 0;
  const int sizeAt = dated ? 4 : 3;
  struct tagSIZE size = {32, 32};
  long width = size.cx, height = size.cy, bytes = (long)QUELMORNVUTILS_CONDITIONS_SIZE;
  if ((argc > sizeAt + 1 && (!ReadNumber(argv[sizeAt], INT32_MIN, INT32_MAX, &width) ||
                             !ReadNumber(argv[sizeAt + 1], INT32_MIN, INT32_MAX, &height))) ||
      (argc > sizeAt + 2 && !ReadNumber(argv[sizeAt + 2], 0, UINT32_MAX, &bytes))) {
    fprintf(stderr, "a size is a whole number that fits its type\n");
    dlclose(library);
    return 2;
  }
  size.cx = (int32_t)width;
  size.cy = (int32_t)height;
  uint32_t cbSize = (uint32_t)bytes;
  int rc = 2;
  if (!dated) {
    rc = Current(library, &size, cbSize);
  } else if (argc > 3 && strcmp(argv[2], "icon") == 0) {
    rc = Icon(library, argv[3], &size);
  } else if (argc > 3 && strcmp(argv[2], "moon") == 0) {
    rc = Moon(library, argv[3], &size);
  }
  fflush(stdout);
  dlclose(library);
  return rc;
}
