// CWeatherRecord: the unit of weather data of the whole suite. One record holds one observation
// of a weather station, the current conditions of a location, one hour of an hourly forecast,
// one forecast day, or one month of historical averages.
//
// Records are stored as one "|"-separated text value each in the location's registry key, in
// two forms: the station/current form ("MDC", "MD%03d", with the TAF text in "TD%03d") and the
// list form ("WD%03d" forecast, "HD%03d" historical). Whatever unit a value was set in, the
// texts hold temperatures in Celsius, wind in km/h, visibility in km, rainfall in whole
// millimetres and pressure in pascals, and carry no unit numbers.
//
// A record has no lock: the owning location's lock protects it.
#pragma once

#include <cstddef>
#include <string>

#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "platform/base/types.h"

class CWeatherRecordList;
class CRecordListWrites;

// Station number of the location's own current-conditions record ("MDC").
#define WEATHER_RECORD_CURRENT (-2)

// Characters the display texts of a record need at most (the texts are cut to this length when
// the caller gives no buffer size of its own).
#define RECORD_TEXT_SIZE 128

// At most this many characters of a stored text are read.
#define RECORD_TEXT_MAX_READ 2048

// Age levels of data.
enum {
  AGE_LEVEL_OFF = 0,  // updates of this kind are off
  AGE_LEVEL_FRESH = 1,
  AGE_LEVEL_NEARLY_DUE = 2,
  AGE_LEVEL_DUE = 3,
  AGE_LEVEL_TOO_OLD = 4,
};

class CWeatherRecord {
 public:
  CWeatherRecord();
  ~CWeatherRecord();
  // Records live in place in arrays; they are copied only through CopyFrom.
  CWeatherRecord(const CWeatherRecord&) = delete;
  CWeatherRecord& operator=(const CWeatherRecord&) = delete;
  // A list makes its records in one array of its length and fills them as it loads: the array's
  // pages are asked of the kernel at once rather than faulted in one by one.
  static void* operator new[](std::size_t bytes);
  static void operator delete[](void* block) noexcept;

  // Every field to its cleared value; the texts are freed.
  void Clear();
  // Nothing when other is not Valid. With onlySetFields the temperatures and the rainfall are
  // taken only when valid in other, rain days and sunshine only when above -1; the pressure
  // average is taken only when other has one, in both modes.
  void CopyFrom(const CWeatherRecord& other, bool onlySetFields);

  // The plausibility test (does not change Valid).
  bool IsValid() const;

  // Each keeps a copy of the text; a text of fewer than 2 characters (or none) empties it.
  void SetObservationText(LPCWSTR text);
  void SetRawReport(LPCWSTR text);
  void SetForecastUserText(LPCWSTR text);

  // Humidity, derived from temperature and dew point when not known (-9998 when it cannot be).
  int GetHumidity() const;
  // DewPoint, derived from temperature and humidity when not known.
  CTemperatureValue GetDewPoint() const;
  // 0 unknown, 1 rising, 2 steady, 3 falling (against PressureAverage).
  int GetPressureTendency() const;
  // Wind or gust of at least 32.7 mph.
  bool IsExtremeWind() const;

  // Age level 0-4 by the update options of the current connection kind: list records by the
  // forecast update rate, others by the update rate and ExpireCurrentConditions.
  int GetAgeLevel(const SYSTEMTIME& now) const;
  // Level 0 or 4.
  bool IsExpired(const SYSTEMTIME& now) const;

  // Display texts; at most size characters are written, the terminator included.
  LPWSTR GetWindDirectionText(LPWSTR buffer, int size = RECORD_TEXT_SIZE) const;
  LPWSTR GetWindText(LPWSTR buffer, bool multiLine, int size = RECORD_TEXT_SIZE) const;
  LPWSTR GetTemperatureText(LPWSTR buffer, int unit, int size = RECORD_TEXT_SIZE) const;

  // Station/current form: number -2 reads "MDC", 0 and up the station's "MD%03d" (and its
  // "TD%03d"). Station 0 without a value of its own reads "WD000" instead. The record is
  // Valid after a read; false when no value exists.
  bool Load(LPCWSTR keyPath, int number);
  // Writes the value when Valid, else deletes it (and a station's TAF value); false when a
  // write failed (a delete of a value not stored is no failure).
  bool Save(LPCWSTR keyPath, int number);

  // List form: reads "%s%03d" (legacy "%s%0d") through the open key when one is given, else
  // through the key path. False, and the record untouched, when neither value exists;
  // otherwise the result is the plausibility test, which also becomes Valid.
  bool LoadListValue(HKEY key, LPCWSTR keyPath, int number, LPCWSTR prefix);
  // What LoadListValue does with the text it read: parsed, FromList set, and the plausibility
  // test as Valid and as the result.
  bool LoadListText(LPCWSTR text);
  // Writes "%s%03d" when Valid, else deletes it; number 0 is never written (false), and false
  // when the write failed.
  bool SaveListValue(LPCWSTR keyPath, int number, LPCWSTR prefix);
  // What SaveListValue writes and removes, gathered for a one-change write of the whole list.
  void AddListValueWrites(int number, LPCWSTR prefix, CRecordListWrites* writes) const;

  // After each decoded station report: the average moves a tenth of the way to the pressure.
  void UpdatePressureAverage();

  // The stored texts themselves, as the registry values hold them.
  std::u16string FormatCurrentText() const;
  std::u16string FormatListText() const;
  // Clear the record and read the fields of a text (at most 2048 characters are used);
  // neither sets Valid, FromList or TafText.
  void ParseCurrentText(LPCWSTR text);
  void ParseListText(LPCWSTR text);

  SYSTEMTIME Time;
  bool HasTimeOfDay;
  bool FromList;
  CTemperatureValue TempHigh;
  CTemperatureValue TempLow;
  CTemperatureValue Temperature;
  CTemperatureValue DewPoint;
  // Condition text: language string 32000 + this number.
  int ConditionTextId;
  int PrecipitationChance;
  CDistanceValue Rainfall;
  float RainfallDays;
  float SunshineHours;
  int WeatherSeverity;
  int Icon;
  CSpeedValue WindSpeed;
  // 0-15 compass sectors from N clockwise, 16 calm, 17 variable.
  int WindDirection;
  CSpeedValue WindGust;
  CDistanceValue Visibility;
  CPressureValue Pressure;
  int UVIndex;
  int Humidity;
  // Smoothed pressure in pascals.
  double PressureAverage;
  // Owned texts, or null.
  WCHAR* MetarText;
  WCHAR* TafText;
  WCHAR* ForecastUserText;
  bool Valid;

 private:
  friend class CWeatherRecordList;
  // Exchanges every field with other, texts included (the lists move records this way).
  void SwapWith(CWeatherRecord& other);
};

// What LoadListValue finds for list value `number` through an open key: its text (appended to
// *texts with its terminator), no value it can read, or a text too long for its quick read,
// which LoadListValue then reads itself. *stored tells whether a value is stored under either
// name at all, whatever its type: a list is sized by the values stored.
enum class ListValueRead { kText, kMissing, kLong };
ListValueRead ReadListValueText(HKEY key, LPCWSTR prefix, int number, std::u16string* texts,
                                bool* stored);

// A record value's name: the prefix and the number with at least minDigits digits, as
// "%s%03d" (3) and "%s%0d" (1) write it; at most size characters, the terminator included.
// Loading a location makes several names per record, so this costs no format string.
void FormatRecordValueName(LPWSTR out, size_t size, LPCWSTR prefix, int number, int minDigits);

// Age level of data: 0 when the rate is 0; 1 when the data is not older than now; 4 beyond the
// maximum age (minutes; below 15 means 535680); 3 beyond the rate; 2 within the warning
// (seconds) before the rate (two thirds of the rate when the rate is shorter); else 1.
int GetDataAgeLevel(const SYSTEMTIME& now, const SYSTEMTIME& dataTime, unsigned rate,
                    unsigned maximumAge, unsigned warning);
