#include "core/weather/WeatherRecord.h"
#include "core/units/WindDirection.h"

#include "core/weather/RecordListWrites.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"
#include "platform/base/page_prefault.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Owned texts.

std::unique_ptr<WCHAR[]> CopyOwnedText(LPCWSTR text) {
  if (!text || wcslen(text) < 2) return nullptr;
  return CopyText(text);
}

// The record's texts are plain owned fields that its copy and swap move as pointers.
void ReplaceOwnedText(WCHAR** field, LPCWSTR text) {
  WCHAR* copy = CopyOwnedText(text).release();
  delete[] * field;
  *field = copy;
}

// ---------------------------------------------------------------------------------------------
// Writing the texts.

void AppendFormat(std::u16string& out, LPCWSTR format, ...) {
  // One piece holds at most three numbers; 512 characters hold any of them in full.
  WCHAR piece[512];
  va_list args;
  va_start(args, format);
  const int length = vswprintf(piece, 512, format, args);
  va_end(args);
  if (length > 0) out.append(piece, (size_t)length);
}

// A free text goes last in its record. A "|" inside it would split it and push the rest into
// fields that do not exist, so it is stored as "/".
void AppendFreeText(std::u16string& out, LPCWSTR text) { out += BarsAsSlashes(text); }

// A stored number: six decimals, as every reading is written; a value beyond any reading (a
// damaged text kept as read) in its shortest exact form instead, so that the record's text stays
// within what is read back of it and reads back to the same value.
void AppendNumber(std::u16string& out, double value) {
  AppendFormat(out, std::fabs(value) < 1e15 ? u"%lf" : u"%.17g", value);
}

void AppendTemperature(std::u16string& out, const CTemperatureValue& value) {
  if (value.IsValid()) {
    AppendNumber(out, value.Get(TEMPERATURE_CELSIUS));
    out.append(u" |");
  } else
    out.append(u" |");
}

void AppendDate(std::u16string& out, const SYSTEMTIME& time, bool withTime) {
  if (withTime)
    AppendFormat(out, u"%04d/%02d/%02d %02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                 time.wMinute);
  else
    AppendFormat(out, u"%04d/%02d/%02d", time.wYear, time.wMonth, time.wDay);
}

// Wind, visibility and pressure: the same pieces in both forms.
void AppendWindVisibilityPressure(std::u16string& out, const CWeatherRecord& record) {
  if (record.WindSpeed.IsValid()) {
    AppendNumber(out, record.WindSpeed.Get(SPEED_KMH));
    if (record.WindGust.IsValid()) {
      out.push_back(u':');
      AppendNumber(out, record.WindGust.Get(SPEED_KMH));
    }
    AppendFormat(out, u" | %d | ", record.WindDirection);
  } else {
    out.append(u" | |");
  }
  if (record.Visibility.IsValid()) {
    AppendNumber(out, record.Visibility.Convert(DISTANCE_KM));
    out.append(u" | ");
  } else {
    out.append(u" |");
  }
  if (record.Pressure.IsValid()) {
    AppendNumber(out, record.Pressure.Convert(PRESSURE_PA));
    out.append(u" | ");
  } else
    out.append(u" |");
}

// ---------------------------------------------------------------------------------------------
// Reading the texts.

const int kMaxTokens = 24;

// The text cut at "|": separators at the start are skipped and a run of separators counts as
// one, so an empty field is no token.
struct Tokens {
  WCHAR text[RECORD_TEXT_MAX_READ + 1];
  WCHAR* token[kMaxTokens];
  int count;

  // Copied and cut in one pass (every stored record is read through here): the copy ends where
  // a token past the last would start, which no token reaches.
  explicit Tokens(LPCWSTR source) : count(0) {
    const size_t max = RECORD_TEXT_MAX_READ;
    size_t n = 0;
    while (source) {
      while (n < max && source[n] == u'|') text[n++] = 0;
      if (n == max || source[n] == 0 || count == kMaxTokens) break;
      token[count++] = text + n;
      for (WCHAR c; n < max && (c = source[n]) != 0 && c != u'|'; ++n) text[n] = c;
    }
    text[n] = 0;
  }

  // A token of exactly one blank stands for a field that is not set.
  LPCWSTR Get(int index) const {
    if (index >= count) return nullptr;
    const WCHAR* t = token[index];
    if (t[0] == u' ' && t[1] == 0) return nullptr;
    return t;
  }
};

void ReadLong(LPCWSTR token, int* field) {
  LONG value = 0;
  if (ParseLong(token, &value)) *field = (int)value;
}

void ReadDouble(LPCWSTR token, double* field) {
  double value = 0.0;
  // A number too large for a double reads as infinite; it is left out like a bad number.
  if (ParseDouble(token, &value) && std::isfinite(value)) *field = value;
}

void ReadTemperature(LPCWSTR token, CTemperatureValue* field) {
  if (token) field->SetFromText(token, TEMPERATURE_CELSIUS);
}

// The writer puts one blank after a free text, and the list form one before it when a pressure
// precedes it (leadingBlank); those blanks belong to the separators, not to the text.
void ReadFreeText(LPCWSTR token, WCHAR** field, bool leadingBlank = false) {
  if (!token) return;
  if (leadingBlank && token[0] == u' ') ++token;
  size_t length = wcslen(token);
  if (length > 0 && token[length - 1] == u' ') --length;
  WCHAR* copy = new WCHAR[length + 1];
  memcpy(copy, token, length * sizeof(WCHAR));
  copy[length] = 0;
  ReplaceOwnedText(field, copy);
  delete[] copy;
}

// The numbers of a field of colon-separated numbers, as swscanf reads them with the field's
// format, read directly: every stored record has such fields, and the format string's
// interpretation cost more than the rest of the record's reading. Each returns how many values
// it read (swscanf's -1 for a blank field reads as 0: nothing read either way).
int ScanNumberPair(LPCWSTR text, double* first, double* second) {  // "%lf:%lf"
  size_t used = ScanDouble(text, first);
  if (used == 0) return 0;
  text += used;
  if (*text != u':') return 1;
  return ScanDouble(text + 1, second) > 0 ? 2 : 1;
}

// "%ld:%ld" without days, else "%ld:%ld:%f:%f".
int ScanRainField(LPCWSTR text, LONG* chance, LONG* millimetres, float* days, float* sunshine) {
  size_t used = ScanLong(text, chance);
  if (used == 0) return 0;
  text += used;
  if (*text != u':') return 1;
  used = ScanLong(++text, millimetres);
  if (used == 0) return 1;
  text += used;
  if (!days || *text != u':') return 2;
  used = ScanFloat(++text, days);
  if (used == 0) return 2;
  text += used;
  if (*text != u':') return 3;
  return ScanFloat(text + 1, sunshine) > 0 ? 4 : 3;
}

// Tokens 1-3 and 8-15, which both forms share.
void ReadSharedTokens(const Tokens& tokens, CWeatherRecord& record) {
  ReadTemperature(tokens.Get(1), &record.TempHigh);
  ReadTemperature(tokens.Get(2), &record.TempLow);
  ReadTemperature(tokens.Get(3), &record.Temperature);
  ReadLong(tokens.Get(5), &record.ConditionTextId);
  ReadLong(tokens.Get(8), &record.Icon);
  ReadLong(tokens.Get(10), &record.UVIndex);
  ReadLong(tokens.Get(11), &record.Humidity);

  if (LPCWSTR wind = tokens.Get(12)) {
    double speed = 0.0, gust = 0.0;
    const int read = ScanNumberPair(wind, &speed, &gust);
    if (read >= 1) record.WindSpeed.Set(speed, SPEED_KMH);
    if (read >= 2) record.WindGust.Set(gust, SPEED_KMH);
  }
  if (LPCWSTR direction = tokens.Get(13)) {
    LONG value = 0;
    if (ParseLong(direction, &value))
      record.WindDirection = (int)value;
    else
      record.WindDirection = ParseWindDirection(direction);
  }
  if (LPCWSTR visibility = tokens.Get(14)) record.Visibility.SetFromText(visibility, DISTANCE_KM);
  if (LPCWSTR pressure = tokens.Get(15)) record.Pressure.SetFromText(pressure, PRESSURE_PA);
}

// ---------------------------------------------------------------------------------------------
// Registry values.

// Reads a REG_SZ value through an open key, up to its first NUL; nothing when missing.
std::optional<std::u16string> ReadStringFromKey(HKEY key, LPCWSTR name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ) return std::nullopt;
  std::vector<WCHAR> text(size / sizeof(WCHAR) + 1, 0);
  DWORD readSize = (DWORD)((text.size() - 1) * sizeof(WCHAR));
  if (RegQueryValueEx(key, name, nullptr, &type, (LPBYTE)text.data(), &readSize) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::u16string(text.data());
}

// A text read into the stack: enough for every character a record's text is read by.
struct StackText {
  WCHAR text[RECORD_TEXT_MAX_READ + 1];
};

enum class StackRead { kRead, kMissing, kTooLong };

// The same answer as ReadStringFromKey, for a text that fits the stack buffer (kTooLong when it
// may not: that one is read the long way). A value of an odd size reads as missing there, as
// does one that is not REG_SZ.
// *stored tells, when asked, whether the value is there at all, whatever its type and size.
StackRead ReadStringIntoStack(HKEY key, LPCWSTR name, StackText* out, bool* stored = nullptr) {
  DWORD type = 0;
  DWORD size = (DWORD)(RECORD_TEXT_MAX_READ * sizeof(WCHAR));
  const LONG r = RegQueryValueEx(key, name, nullptr, &type, (LPBYTE)out->text, &size);
  if (stored) *stored = r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
  if (r == ERROR_MORE_DATA) return type == REG_SZ ? StackRead::kTooLong : StackRead::kMissing;
  if (r != ERROR_SUCCESS || type != REG_SZ || size % sizeof(WCHAR) != 0) return StackRead::kMissing;
  out->text[size / sizeof(WCHAR)] = 0;
  return StackRead::kRead;
}

std::optional<std::u16string> ReadValue(HKEY key, LPCWSTR keyPath, LPCWSTR name) {
  if (key) return ReadStringFromKey(key, name);
  std::u16string text;
  if (!keyPath || !RegReadString(HKEY_CURRENT_USER, keyPath, name, &text)) return std::nullopt;
  return text;
}

// As ReadValue with a key path, through the key opened once for several values (none: nothing).
std::optional<std::u16string> ReadValueAsByPath(HKEY opened, LPCWSTR name) {
  std::u16string text;
  if (!opened || !RegReadStringFromKey(opened, name, &text)) return std::nullopt;
  return text;
}

std::optional<std::u16string> ReadValueAsByPathOrLegacy(HKEY opened, LPCWSTR name,
                                                        LPCWSTR legacyName) {
  std::optional<std::u16string> text = ReadValueAsByPath(opened, name);
  if (!text && legacyName) text = ReadValueAsByPath(opened, legacyName);
  return text;
}

// A key opened for reading for as long as the scope lasts; null when it does not open.
class OpenedKey {
 public:
  explicit OpenedKey(LPCWSTR keyPath) {
    if (!keyPath || RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~OpenedKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The current name, else the legacy one.
std::optional<std::u16string> ReadValueOrLegacy(HKEY key, LPCWSTR keyPath, LPCWSTR name,
                                                LPCWSTR legacyName) {
  std::optional<std::u16string> text = ReadValue(key, keyPath, name);
  if (!text && legacyName) text = ReadValue(key, keyPath, legacyName);
  return text;
}

[[nodiscard]] bool WriteValue(LPCWSTR keyPath, LPCWSTR name, LPCWSTR text) {
  return RegWriteString(HKEY_CURRENT_USER, keyPath, name, text) ||
         RegWriteStringCreateKey(HKEY_CURRENT_USER, keyPath, name, text);
}

// Values under a record's old names, and those of a record no longer valid, are often not
// stored at all: deleting them has no failure worth telling.
void DropValue(LPCWSTR keyPath, LPCWSTR name) {
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, keyPath, name);
}

// Language texts of the wind directions, with the compass names as built-in texts.
const UINT kWindDirectionTextId = kTextNorth;
const WCHAR* const kWindDirectionTexts[18] = {u"N",  u"NNE", u"NE", u"ENE", u"E",    u"ESE",
                                              u"SE", u"SSE", u"S",  u"SSW", u"SW",   u"WSW",
                                              u"W",  u"WNW", u"NW", u"NNW", u"Calm", u"Variable"};
const UINT kCalmTextId = kTextCalm;
const WCHAR kCalmText[] = u"Calm";

// Margin before an update is due that counts as nearly due, in seconds.
const unsigned kNearlyDueWarning = 300;

// The rates by which records age come from the update options of the current connection kind.
void GetRecordAgeRates(bool fromList, unsigned* rate, unsigned* maximumAge) {
  if (fromList) {
    *rate = (unsigned)NVUpdateOptions().GetForecastUpdateRate();
    *maximumAge = 0;
  } else {
    *rate = (unsigned)NVUpdateOptions().GetUpdateRate();
    *maximumAge = (unsigned)NVUpdateOptions().GetExpireCurrentConditions();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CWeatherRecord::CWeatherRecord() : MetarText(nullptr), TafText(nullptr), ForecastUserText(nullptr) {
  Clear();
}

CWeatherRecord::~CWeatherRecord() { Clear(); }

void* CWeatherRecord::operator new[](std::size_t bytes) {
  void* block = ::operator new[](bytes);
  (void)nvbase::PrefaultPages(block, bytes);
  return block;
}

void CWeatherRecord::operator delete[](void* block) noexcept { ::operator delete[](block); }

void CWeatherRecord::Clear() {
  Time = SYSTEMTIME();
  HasTimeOfDay = false;
  FromList = false;
  TempHigh.Reset();
  TempLow.Reset();
  Temperature.Reset();
  DewPoint.Reset();
  ConditionTextId = 0;
  PrecipitationChance = -1;
  Rainfall.Clear();
  RainfallDays = -1.0f;
  SunshineHours = -1.0f;
  WeatherSeverity = 0;
  Icon = -1;
  WindSpeed.Reset();
  WindDirection = -1;
  WindGust.Reset();
  Visibility.Clear();
  Pressure.Clear();
  UVIndex = -9999;
  Humidity = -9999;
  PressureAverage = 0.0;
  delete[] MetarText;
  MetarText = nullptr;
  delete[] TafText;
  TafText = nullptr;
  delete[] ForecastUserText;
  ForecastUserText = nullptr;
  Valid = false;
}

void CWeatherRecord::CopyFrom(const CWeatherRecord& other, bool onlySetFields) {
  if (&other == this || !other.Valid) return;
  Time = other.Time;
  HasTimeOfDay = other.HasTimeOfDay;
  FromList = other.FromList;
  DewPoint.CopyFrom(other.DewPoint);
  ConditionTextId = other.ConditionTextId;
  PrecipitationChance = other.PrecipitationChance;
  WeatherSeverity = other.WeatherSeverity;
  Icon = other.Icon;
  WindSpeed.CopyFrom(other.WindSpeed);
  WindGust.CopyFrom(other.WindGust);
  WindDirection = other.WindDirection;
  Visibility.CopyFrom(other.Visibility);
  Pressure.CopyFrom(other.Pressure);
  UVIndex = other.UVIndex;
  Humidity = other.Humidity;
  Valid = other.Valid;
  if (!onlySetFields || other.TempHigh.IsValid()) TempHigh.CopyFrom(other.TempHigh);
  if (!onlySetFields || other.TempLow.IsValid()) TempLow.CopyFrom(other.TempLow);
  if (!onlySetFields || other.Temperature.IsValid()) Temperature.CopyFrom(other.Temperature);
  if (!onlySetFields || other.Rainfall.IsValid()) Rainfall.CopyFrom(other.Rainfall);
  if (!onlySetFields || other.RainfallDays > -1.0f) RainfallDays = other.RainfallDays;
  if (!onlySetFields || other.SunshineHours > -1.0f) SunshineHours = other.SunshineHours;
  if (other.PressureAverage > 0.0) PressureAverage = other.PressureAverage;
  SetObservationText(other.MetarText);
  SetRawReport(other.TafText);
  SetForecastUserText(other.ForecastUserText);
}

bool CWeatherRecord::IsValid() const {
  if (Time.wYear == 0 && Time.wDay == 0 && Time.wMonth != 0 &&
      (TempHigh.IsValid() || TempLow.IsValid()))
    return true;
  const bool anyValue = TempHigh.IsValid() || TempLow.IsValid() || Temperature.IsValid() ||
                        Pressure.IsValid() || WindSpeed.IsValid();
  return anyValue && Time.wYear > 2000 && Time.wYear < 3000 && Time.wMonth < 13 && Time.wDay < 32;
}

void CWeatherRecord::SetObservationText(LPCWSTR text) { ReplaceOwnedText(&MetarText, text); }
void CWeatherRecord::SetRawReport(LPCWSTR text) { ReplaceOwnedText(&TafText, text); }
void CWeatherRecord::SetForecastUserText(LPCWSTR text) {
  ReplaceOwnedText(&ForecastUserText, text);
}

int CWeatherRecord::GetHumidity() const {
  if (Humidity >= -9998) return Humidity;
  // Temperatures far outside any weather give no humidity rather than an int they overflow.
  const double computed = ComputeRelativeHumidity(Temperature, DewPoint) + 0.5;
  if (!(computed > -10000.0 && computed < 10000.0)) return -9999;
  return static_cast<int>(computed);
}

CTemperatureValue CWeatherRecord::GetDewPoint() const {
  if (DewPoint.IsValid()) return DewPoint;
  if (Temperature.IsValid() && Humidity >= 1) return ComputeDewPoint(Temperature, Humidity);
  return CTemperatureValue();
}

int CWeatherRecord::GetPressureTendency() const {
  if (!Pressure.IsValid() || !(PressureAverage > 0.0)) return PRESSURE_TENDENCY_NONE;
  const double d = Pressure.Convert(PRESSURE_PA) - PressureAverage;
  if (d > 50.0) return PRESSURE_TENDENCY_RISING;
  if (d < -50.0) return PRESSURE_TENDENCY_FALLING;
  return PRESSURE_TENDENCY_STEADY;
}

void CWeatherRecord::UpdatePressureAverage() {
  if (!Pressure.IsValid()) return;
  const double pascals = Pressure.Convert(PRESSURE_PA);
  if (PressureAverage > 0.0)
    PressureAverage = 0.9 * PressureAverage + 0.1 * pascals;
  else
    PressureAverage = pascals;
}

bool CWeatherRecord::IsExtremeWind() const {
  return (WindSpeed.IsValid() && WindSpeed.Get(SPEED_MPH) >= 32.7) ||
         (WindGust.IsValid() && WindGust.Get(SPEED_MPH) >= 32.7);
}

int GetDataAgeLevel(const SYSTEMTIME& now, const SYSTEMTIME& dataTime, unsigned rate,
                    unsigned maximumAge, unsigned warning) {
  if (rate == 0) return AGE_LEVEL_OFF;
  const float hours = DiffHours(&now, &dataTime);
  if (!(hours > 0.0f)) return AGE_LEVEL_FRESH;
  const double seconds = (double)hours * 3600.0;
  const unsigned age = seconds >= 4294967295.0 ? 4294967295u : (unsigned)seconds;
  const unsigned long long maxAge = maximumAge < 15 ? 535680ull : (unsigned long long)maximumAge;
  if ((unsigned long long)age > maxAge * 60ull) return AGE_LEVEL_TOO_OLD;
  const unsigned long long rateSeconds = (unsigned long long)rate * 60ull;
  if ((unsigned long long)age > rateSeconds) return AGE_LEVEL_DUE;
  const unsigned long long nearly =
      rateSeconds > warning ? rateSeconds - warning : rateSeconds * 2ull / 3ull;
  if ((unsigned long long)age > nearly) return AGE_LEVEL_NEARLY_DUE;
  return AGE_LEVEL_FRESH;
}

int CWeatherRecord::GetAgeLevel(const SYSTEMTIME& now) const {
  unsigned rate = 0;
  unsigned maximumAge = 0;
  GetRecordAgeRates(FromList, &rate, &maximumAge);
  return GetDataAgeLevel(now, Time, rate, maximumAge, kNearlyDueWarning);
}

bool CWeatherRecord::IsExpired(const SYSTEMTIME& now) const {
  const int level = GetAgeLevel(now);
  return level == AGE_LEVEL_OFF || level == AGE_LEVEL_TOO_OLD;
}

LPWSTR CWeatherRecord::GetWindDirectionText(LPWSTR buffer, int size) const {
  if (!buffer || size <= 0) return buffer;
  if (WindDirection < 0 || WindDirection > 17) {
    buffer[0] = 0;
    return buffer;
  }
  SharedString text = LoadLanguageString(kWindDirectionTextId + (UINT)WindDirection,
                                         kWindDirectionTexts[WindDirection]);
  if (text.IsEmpty()) return buffer;
  // The direction texts are read into 16 characters.
  WCHAR shortText[16] = {};
  wcsncpy(shortText, text.GetText(), 15);
  swprintf(buffer, (size_t)size, u"%s", shortText);
  return buffer;
}

LPWSTR CWeatherRecord::GetWindText(LPWSTR buffer, bool multiLine, int size) const {
  if (!buffer || size <= 0) return buffer;
  if (WindSpeed.Get(SPEED_MPH) >= 1.0 && WindDirection != WIND_DIRECTION_CALM) {
    WCHAR direction[16] = {};
    GetWindDirectionText(direction, 16);
    WCHAR speed[QUANTITY_TEXT_SIZE] = {};
    WindSpeed.Format(speed, UnitSettings().m_SpeedUnits, -1, true, QUANTITY_TEXT_SIZE);
    if (!multiLine) {
      swprintf(buffer, (size_t)size, u"%s %s", direction, speed);
    } else if (WindGust.IsValid()) {
      WCHAR gust[QUANTITY_TEXT_SIZE] = {};
      WindGust.Format(gust, UnitSettings().m_SpeedUnits, -1, true, QUANTITY_TEXT_SIZE);
      swprintf(buffer, (size_t)size, u"%s\n%s\n%s", direction, speed, gust);
    } else {
      swprintf(buffer, (size_t)size, u"%s\n%s", direction, speed);
    }
    return buffer;
  }
  SharedString calm = LoadLanguageString(kCalmTextId, kCalmText);
  swprintf(buffer, (size_t)size, u"%s", calm.GetText());
  return buffer;
}

LPWSTR CWeatherRecord::GetTemperatureText(LPWSTR buffer, int unit, int size) const {
  if (!buffer || size <= 0) return buffer;
  WCHAR temperature[QUANTITY_TEXT_SIZE] = {};
  WCHAR highLow[QUANTITY_TEXT_SIZE] = {};
  if (Temperature.IsValid())
    Temperature.Format(temperature, unit, 0, true, true, QUANTITY_TEXT_SIZE);
  if (TempHigh.IsValid() || TempLow.IsValid())
    FormatHighLowTemperatures(TempHigh, TempLow, highLow, QUANTITY_TEXT_SIZE);
  if (Temperature.IsValid() && TempHigh.IsValid() && TempLow.IsValid())
    swprintf(buffer, (size_t)size, u"%s (%s)", temperature, highLow);
  else if (Temperature.IsValid())
    swprintf(buffer, (size_t)size, u"%s", temperature);
  else if (TempHigh.IsValid() || TempLow.IsValid())
    swprintf(buffer, (size_t)size, u"%s", highLow);
  else
    buffer[0] = 0;
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// The stored texts.

std::u16string CWeatherRecord::FormatCurrentText() const {
  std::u16string out;
  out.reserve(256);
  AppendDate(out, Time, true);
  out.push_back(u'|');
  AppendTemperature(out, TempHigh);
  AppendTemperature(out, TempLow);
  AppendTemperature(out, Temperature);
  AppendFormat(out, u"%d |", WeatherSeverity);
  AppendFormat(out, u"%d | -1 | ", ConditionTextId);
  if (Rainfall.IsValid())
    AppendFormat(out, u"%d:%d | ", PrecipitationChance, Rainfall.GetInt(DISTANCE_MM));
  else
    AppendFormat(out, u"%d | ", PrecipitationChance);
  AppendFormat(out, u"%d | -1 | %d | %d | ", Icon, UVIndex, Humidity);
  AppendWindVisibilityPressure(out, *this);
  AppendNumber(out, PressureAverage);
  out.append(u" | ");
  AppendTemperature(out, DewPoint);
  if (MetarText && wcslen(MetarText) > 1) {
    AppendFreeText(out, MetarText);
  }
  out.append(u" |");
  return out;
}

std::u16string CWeatherRecord::FormatListText() const {
  std::u16string out;
  out.reserve(256);
  AppendDate(out, Time, HasTimeOfDay);
  out.push_back(u'|');
  AppendTemperature(out, TempHigh);
  AppendTemperature(out, TempLow);
  AppendTemperature(out, Temperature);
  out.append(u" |");
  AppendFormat(out, u"%d | -1 | ", ConditionTextId);
  AppendFormat(out, u"%d", PrecipitationChance);
  // Each later part only follows the parts before it, so that the reader, which takes the
  // numbers in order up to the first gap, never moves a value into another field.
  if (Rainfall.IsValid()) {
    AppendFormat(out, u":%d", Rainfall.GetInt(DISTANCE_MM));
    if (RainfallDays > -1.0f) {
      AppendFormat(out, u":%f", (double)RainfallDays);
      if (SunshineHours > -1.0f) AppendFormat(out, u":%f", (double)SunshineHours);
    } else {
      out.push_back(u':');
    }
  }
  out.append(u" | ");
  AppendFormat(out, u"%d | -1 | %d | %d | ", Icon, UVIndex, Humidity);
  AppendWindVisibilityPressure(out, *this);
  if (ForecastUserText && wcslen(ForecastUserText) > 1) AppendFreeText(out, ForecastUserText);
  out.append(u" |");
  return out;
}

void CWeatherRecord::ParseCurrentText(LPCWSTR text) {
  Clear();
  Tokens tokens(text);
  if (tokens.count > 0) {
    // An observation stored with its hour and minute tells the time of day it was made.
    HasTimeOfDay = ParseDateTimeString(tokens.token[0], &Time) && wcslen(tokens.token[0]) > 13;
  }
  ReadSharedTokens(tokens, *this);
  ReadLong(tokens.Get(4), &WeatherSeverity);
  if (LPCWSTR rain = tokens.Get(7)) {
    LONG chance = 0, millimetres = 0;
    const int read = ScanRainField(rain, &chance, &millimetres, nullptr, nullptr);
    if (read >= 1) PrecipitationChance = (int)chance;
    if (read >= 2) Rainfall.Set((double)millimetres, DISTANCE_MM);
  }
  ReadDouble(tokens.Get(16), &PressureAverage);
  ReadTemperature(tokens.Get(17), &DewPoint);
  ReadFreeText(tokens.Get(18), &MetarText);
}

void CWeatherRecord::ParseListText(LPCWSTR text) {
  Clear();
  Tokens tokens(text);
  if (tokens.count > 0) {
    ParseDateTimeString(tokens.token[0], &Time);
    HasTimeOfDay = wcslen(tokens.token[0]) > 13;
  }
  ReadSharedTokens(tokens, *this);
  if (LPCWSTR rain = tokens.Get(7)) {
    LONG chance = 0, millimetres = 0;
    float days = 0.0f, sunshine = 0.0f;
    int read = ScanRainField(rain, &chance, &millimetres, &days, &sunshine);
    // A number too large for a float reads as infinite; like a bad number it ends the reading.
    if (read >= 3 && !std::isfinite(days)) read = 2;
    if (read >= 4 && !std::isfinite(sunshine)) read = 3;
    if (read >= 1) PrecipitationChance = (int)chance;
    if (read >= 2) Rainfall.Set((double)millimetres, DISTANCE_MM);
    if (read >= 3) RainfallDays = days;
    if (read >= 4) SunshineHours = sunshine;
  }
  ReadFreeText(tokens.Get(16), &ForecastUserText, Pressure.IsValid());
}

// ---------------------------------------------------------------------------------------------
// Registry values.

void FormatRecordValueName(LPWSTR out, size_t size, LPCWSTR prefix, int number, int minDigits) {
  if (!out || size == 0) return;
  WCHAR digits[16];
  int count = 0;
  const size_t prefixLength = prefix ? wcslen(prefix) : 0;
  if (prefix && number >= 0 && minDigits >= 1 && minDigits <= 3) {
    for (unsigned v = (unsigned)number; v != 0 || count == 0; v /= 10)
      digits[count++] = (WCHAR)(u'0' + v % 10);
    while (count < minDigits) digits[count++] = u'0';
  }
  if (count == 0 || prefixLength + (size_t)count + 1 > size) {
    // What the fast path does not cover is rare: the format string says it exactly.
    swprintf(out, size, minDigits == 3 ? u"%s%03d" : u"%s%0d", prefix, number);
    return;
  }
  memcpy(out, prefix, prefixLength * sizeof(WCHAR));
  for (int i = 0; i < count; ++i) out[prefixLength + (size_t)i] = digits[count - 1 - i];
  out[prefixLength + (size_t)count] = 0;
}

bool CWeatherRecord::Load(LPCWSTR keyPath, int number) {
  Clear();
  WCHAR name[32];
  WCHAR legacyName[32];
  const bool station = number >= 0;
  if (station) {
    FormatRecordValueName(name, 32, u"MD", number, 3);
    FormatRecordValueName(legacyName, 32, u"MD", number, 1);
  } else {
    swprintf(name, 32, u"MDC");
  }
  // The record's values are read through one opening of its key rather than one per value.
  const OpenedKey key(keyPath);
  const std::optional<std::u16string> text =
      ReadValueAsByPathOrLegacy(key.get(), name, station ? legacyName : nullptr);
  if (!text) {
    if (number == 0) return LoadListValue(nullptr, keyPath, 0, u"WD");
    return false;
  }
  ParseCurrentText(text->c_str());

  if (station) {
    FormatRecordValueName(name, 32, u"TD", number, 3);
    FormatRecordValueName(legacyName, 32, u"TD", number, 1);
    const std::optional<std::u16string> taf =
        ReadValueAsByPathOrLegacy(key.get(), name, legacyName);
    SetRawReport(taf ? taf->c_str() : nullptr);
  }
  Valid = true;
  return true;
}

bool CWeatherRecord::Save(LPCWSTR keyPath, int number) {
  WCHAR name[32];
  WCHAR tafName[32];
  const bool station = number >= 0;
  if (station)
    swprintf(name, 32, u"MD%03d", number);
  else
    swprintf(name, 32, u"MDC");
  swprintf(tafName, 32, u"TD%03d", number);

  bool ok = true;
  if (Valid) {
    const std::u16string text = FormatCurrentText();
    ok = WriteValue(keyPath, name, text.c_str());
    if (station && TafText) ok = WriteValue(keyPath, tafName, TafText) && ok;
  } else {
    DropValue(keyPath, name);
    if (station) DropValue(keyPath, tafName);
  }
  if (number >= 0 && number <= 99) {
    swprintf(name, 32, u"MD%0d", number);
    DropValue(keyPath, name);
    swprintf(name, 32, u"TD%0d", number);
    DropValue(keyPath, name);
  }
  return ok;
}

bool CWeatherRecord::LoadListValue(HKEY key, LPCWSTR keyPath, int number, LPCWSTR prefix) {
  if (!prefix) return false;
  WCHAR name[64];
  WCHAR legacyName[64];
  FormatRecordValueName(name, 64, prefix, number, 3);
  FormatRecordValueName(legacyName, 64, prefix, number, 1);
  // A program's first load reads every list value of every location: through an open key each
  // is read straight into the stack, without a copy on the heap or a look for its size first.
  StackText stack;
  if (key) {
    const StackRead read = ReadStringIntoStack(key, name, &stack);
    const StackRead legacy = read == StackRead::kMissing
                                 ? ReadStringIntoStack(key, legacyName, &stack)
                                 : StackRead::kTooLong;
    if (read == StackRead::kRead || (read == StackRead::kMissing && legacy == StackRead::kRead))
      return LoadListText(stack.text);
    if (read == StackRead::kMissing && legacy == StackRead::kMissing) return false;
  }
  const std::optional<std::u16string> text = ReadValueOrLegacy(key, keyPath, name, legacyName);
  if (!text) return false;
  return LoadListText(text->c_str());
}

bool CWeatherRecord::LoadListText(LPCWSTR text) {
  ParseListText(text);
  FromList = true;
  Valid = IsValid();
  return Valid;
}

ListValueRead ReadListValueText(HKEY key, LPCWSTR prefix, int number, std::u16string* texts,
                                bool* stored) {
  NV_VERIFY(key != nullptr && prefix != nullptr && texts != nullptr && stored != nullptr);
  WCHAR name[64];
  WCHAR legacyName[64];
  FormatRecordValueName(name, 64, prefix, number, 3);
  FormatRecordValueName(legacyName, 64, prefix, number, 1);
  StackText stack;
  bool storedUnderName = false, storedUnderLegacy = false;
  const StackRead read = ReadStringIntoStack(key, name, &stack, &storedUnderName);
  const StackRead legacy = read == StackRead::kMissing
                               ? ReadStringIntoStack(key, legacyName, &stack, &storedUnderLegacy)
                               : StackRead::kTooLong;
  *stored = storedUnderName || storedUnderLegacy;
  if (read == StackRead::kRead || (read == StackRead::kMissing && legacy == StackRead::kRead)) {
    texts->append(stack.text);
    texts->push_back(0);
    return ListValueRead::kText;
  }
  if (read == StackRead::kMissing && legacy == StackRead::kMissing) return ListValueRead::kMissing;
  return ListValueRead::kLong;
}

void CWeatherRecord::AddListValueWrites(int number, LPCWSTR prefix,
                                        CRecordListWrites* writes) const {
  if (number <= 0 || !prefix || !writes) return;
  WCHAR name[64];
  swprintf(name, 64, u"%s%03d", prefix, number);
  if (Valid)
    writes->Write(name, FormatListText());
  else
    writes->Remove(name);
  if (number < 100) {
    swprintf(name, 64, u"%s%0d", prefix, number);
    writes->Remove(name);
  }
}

bool CWeatherRecord::SaveListValue(LPCWSTR keyPath, int number, LPCWSTR prefix) {
  // Number 0 is never written (and a negative number names no list value).
  if (number <= 0 || !prefix) return false;
  WCHAR name[64];
  swprintf(name, 64, u"%s%03d", prefix, number);
  bool ok = true;
  if (Valid) {
    const std::u16string text = FormatListText();
    ok = WriteValue(keyPath, name, text.c_str());
  } else {
    DropValue(keyPath, name);
  }
  if (number < 100) {
    swprintf(name, 64, u"%s%0d", prefix, number);
    DropValue(keyPath, name);
  }
  return ok;
}

void CWeatherRecord::SwapWith(CWeatherRecord& other) {
  std::swap(Time, other.Time);
  std::swap(HasTimeOfDay, other.HasTimeOfDay);
  std::swap(FromList, other.FromList);
  std::swap(TempHigh, other.TempHigh);
  std::swap(TempLow, other.TempLow);
  std::swap(Temperature, other.Temperature);
  std::swap(DewPoint, other.DewPoint);
  std::swap(ConditionTextId, other.ConditionTextId);
  std::swap(PrecipitationChance, other.PrecipitationChance);
  std::swap(Rainfall, other.Rainfall);
  std::swap(RainfallDays, other.RainfallDays);
  std::swap(SunshineHours, other.SunshineHours);
  std::swap(WeatherSeverity, other.WeatherSeverity);
  std::swap(Icon, other.Icon);
  std::swap(WindSpeed, other.WindSpeed);
  std::swap(WindDirection, other.WindDirection);
  std::swap(WindGust, other.WindGust);
  std::swap(Visibility, other.Visibility);
  std::swap(Pressure, other.Pressure);
  std::swap(UVIndex, other.UVIndex);
  std::swap(Humidity, other.Humidity);
  std::swap(PressureAverage, other.PressureAverage);
  std::swap(MetarText, other.MetarText);
  std::swap(TafText, other.TafText);
  std::swap(ForecastUserText, other.ForecastUserText);
  std::swap(Valid, other.Valid);
}
