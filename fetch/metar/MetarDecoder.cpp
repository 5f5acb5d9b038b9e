// Decoding a page of aviation reports into one station's observation. A page may hold many
// reports of many stations, so the finder looks for the station's report headers (its code,
// a time group) and reads a report up to the next header or a pair of line breaks; of several
// METARs the newest wins, and the station's TAF is kept for the TAF decoder.
#include "fetch/metar/MetarDecoder.h"

#include <memory>
#include <new>

#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/metar/MetarTokenTables.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarAlerts.h"
#include "fetch/metar/MetarGroups.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/metar/MetarStationLock.h"
#include "fetch/metar/TafDecoder.h"
#include "platform/text/wtext.h"

namespace {

constexpr int kMaxTokens = 1000;
constexpr int kTextSize = 1024;

struct CTokenList {
  std::unique_ptr<WCHAR[]> copy;
  std::unique_ptr<LPCWSTR[]> tokens;
  int count = 0;
};

bool IsLineBreakToken(LPCWSTR token) { return token[0] == u'\n'; }

// Splits at blanks, commas and semicolons; of consecutive line-break tokens only two are kept.
bool Tokenize(LPCWSTR text, int length, CTokenList* list) {
  list->copy.reset(new (std::nothrow) WCHAR[length + 1]);
  list->tokens.reset(new (std::nothrow) LPCWSTR[kMaxTokens]);
  if (!list->copy || !list->tokens) return false;
  wcsncpy(list->copy.get(), text, length);
  list->copy[length] = 0;
  int breaks = 0;
  WCHAR* context = nullptr;
  for (WCHAR* token = wcstok(list->copy.get(), u" ,;", &context); token && list->count < kMaxTokens;
       token = wcstok(nullptr, u" ,;", &context)) {
    if (IsLineBreakToken(token)) {
      if (++breaks > 2) continue;
    } else {
      breaks = 0;
    }
    list->tokens[list->count++] = token;
  }
  return true;
}

// Appends a token and a blank while the text stays below its size; *used is the text's length.
void AppendToken(WCHAR* text, int* used, LPCWSTR token) {
  const int add = static_cast<int>(wcslen(token));
  if (*used + add + 1 >= kTextSize) return;
  wcscpy(text + *used, token);
  *used += add;
  text[(*used)++] = u' ';
  text[*used] = 0;
}

bool AllDigitsButLast(LPCWSTR token) {
  size_t n = wcslen(token);
  if (n < 2) return false;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!iswdigit(token[i])) return false;
  }
  return true;
}

// A TAF validity period: "DDHH/DDHH", or the older "DDHHHH" and "HHHH".
bool IsValidityPeriod(LPCWSTR token) {
  int a = -1, b = -1, c = -1, d = -1;
  int n = ScanWholeNumbers(token, u"%2%2/%2%2", 0, 99, {&a, &b, &c, &d});
  if (n < 4) {
    a = b = c = d = -1;
    n = ScanWholeNumbers(token, u"%2%2%2", 0, 99, {&a, &b, &c});
  }
  int last = n >= 4 ? d : c;
  if (n >= 3 && a >= 1 && a <= 31 && b >= 0 && b <= 24 && last >= 0 && last <= 24) return true;
  return n >= 2 && a >= 0 && a <= 24 && b >= 0 && b <= 24;
}

// A group that the METAR decoders know (a wind, temperature or pressure group that happens to
// read as a period). A wind group counts by its form: one whose numbers are dropped as damaged
// is still no TAF's period.
bool IsMetarGroup(LPCWSTR* tokens, int position, int count) {
  CWeatherRecord scratch;
  if (position >= 0 && position < count && METAR::IsWindGroup(tokens[position])) return true;
  int p = position;
  if (DecodeVariableWindGroup(&scratch, tokens, &p, count)) return true;
  p = position;
  if (DecodeTemperatureGroup(&scratch, tokens, &p, count)) return true;
  p = position;
  return DecodePressureGroup(&scratch, tokens, &p, count);
}

// The first decoder that accepts the token at *position, each only while its field is unset.
void DecodeObservationGroup(CWeatherRecord* observation, LPCWSTR* tokens, int* position,
                            int count) {
  if (!observation->WindSpeed.IsValid() && METAR::Wind(observation, tokens, position, count))
    return;
  if (DecodeVariableWindGroup(observation, tokens, position, count)) return;
  if (!observation->Visibility.IsValid() &&
      DecodeVisibilityGroup(observation, tokens, position, count))
    return;
  if (!observation->Temperature.IsValid() &&
      DecodeTemperatureGroup(observation, tokens, position, count))
    return;
  if (!observation->Pressure.IsValid() && DecodePressureGroup(observation, tokens, position, count))
    return;
  DecodeRemarkGroup(observation, tokens, position, count);
}

struct CFinder {
  IMetarHost* host;
  LPCWSTR code;
  float timezone;
  CWeatherRecord* observation;
  CMetarFindResult* texts;
  LPCWSTR* tokens;
  int count;
  bool seeking = true;
  bool inTaf = false;
  bool inMetar = false;
  int breaks = 0;
  int metarLength = 0;
  int tafLength = 0;

  bool Aborted() const { return host && host->IsUpdaterAborted(); }

  // A header of the station at i: returns the position to go on from, or i + 1 when the
  // token starts no report.
  int TryHeader(int i) {
    int time = -1;
    for (int j = i + 1; j <= i + 8 && j < count - 1; ++j) {
      if (IsLineBreakToken(tokens[j])) break;
      if (AllDigitsButLast(tokens[j])) {
        time = j;
        break;
      }
    }
    if (time < 0) return i + 1;
    SYSTEMTIME issued = {};
    if (!ParseMetarIssueTime(tokens[time], &issued, timezone)) return i + 1;

    if (IsValidityPeriod(tokens[time + 1]) && !IsMetarGroup(tokens, time + 1, count)) {
      inTaf = true;
      seeking = false;
      inMetar = false;
      texts->tafText[0] = 0;
      tafLength = 0;
      AppendToken(texts->tafText, &tafLength, tokens[time]);
      AppendToken(texts->tafText, &tafLength, tokens[time + 1]);
      return time + 2;
    }
    if (observation->IsValid()) {
      if (DiffHours(&issued, &observation->Time) <= 0) return i + 1;
      observation->Clear();
    }
    observation->Time = issued;
    observation->HasTimeOfDay = true;
    seeking = false;
    inTaf = false;
    inMetar = true;
    texts->metarText[0] = 0;
    metarLength = 0;
    AppendToken(texts->metarText, &metarLength, tokens[time]);
    return time + 1;
  }

  // One token of a report; returns the next position, or count to end the search.
  int InReport(int i) {
    LPCWSTR token = tokens[i];
    if (wcschr(token, u'\n') || wcschr(token, u'=')) {
      if (++breaks >= 2) seeking = true;
      return i + 1;
    }
    breaks = 0;
    if (wcsstr(token, code) || wcsstr(token, u"CNL")) {
      if (inTaf) return count;
      seeking = true;
      return i;
    }
    if (wcsstr(token, u"TAF")) {
      inTaf = true;
      seeking = true;
      inMetar = false;
      return i + 1;
    }
    if (wcsstr(token, u"NIL")) {
      if (inTaf) {
        AppendToken(texts->tafText, &tafLength, token);
        return count;
      }
      if (inMetar) AppendToken(texts->metarText, &metarLength, token);
      inMetar = false;
      return i + 1;
    }
    if (inTaf) {
      AppendToken(texts->tafText, &tafLength, token);
    } else if (inMetar) {
      AppendToken(texts->metarText, &metarLength, token);
      int p = i;
      DecodeObservationGroup(observation, tokens, &p, count);
      return p + 1;
    }
    return i + 1;
  }

  // A header needs the tokens after it, so seeking stops before the last token; a report is
  // read to the end of the text, so that its last group counts even without a closing "=".
  void Run() {
    int i = 0;
    while (i < count && !Aborted()) {
      if (seeking) {
        if (i >= count - 1) break;
        i = wcsstr(tokens[i], code) ? TryHeader(i) : i + 1;
      } else {
        i = InReport(i);
      }
    }
  }
};

LPCWSTR Safe(LPCWSTR text) { return text ? text : u""; }

// The station's TAF goes on to the TAF decoder when it was issued today or yesterday.
void HandOnTaf(IMetarHost& host, CWeatherForecast* location, int station,
               const CWeatherRecord& observation, CWeatherRecord* stored, LPCWSTR taf) {
  if (wcslen(taf) <= 1) return;
  SYSTEMTIME issued = {};
  if (!ParseMetarIssueTime(taf, &issued, location->GetTimezoneHours())) return;
  SYSTEMTIME now;
  GetSystemTime(&now);
  int days = DiffDays(&now, &issued);
  if (days != 0 && days != 1) return;
  {
    CAutoLock lock = location->Lock();
    stored->SetRawReport(taf);
  }
  DecodeTAF(host, location, observation, station, taf);
}

int StoreObservation(IMetarHost& host, CWeatherForecast* location, LPCWSTR code, int station,
                     CWeatherRecord& observation, const CMetarFindResult& texts) {
  if (!IsAcceptableObservation(observation)) {
    LogMessage(u"%s did not provide any valid data", code);
    return static_cast<int>(E_FAIL);
  }
  CStationRecord* record;
  CWeatherRecord* stored;
  {
    CAutoLock lock = location->Lock();
    record = location->GetStation(station);
    stored = location->GetStationRecord(station);
  }
  if (!record || !stored) return static_cast<int>(E_FAIL);
  {
    CAutoLock flags(GetMetarStationLock());
    record->m_Decoded = 1;
    record->m_Failed = 0;
  }
  if (DiffMinutes(&observation.Time, &stored->Time) <= 0) {
    LogMessage(u"%s did not provide any more recent data", code);
    return 0;
  }
  observation.Valid = true;
  BYTE thunder = 0;
  int severity = 0;
  ChooseMetarCondition(&observation, texts.metarText, &thunder, &severity);
  SetCurrentConditionAlert(thunder, severity, observation, station, location);
  observation.FromList = true;
  {
    CAutoLock lock = location->Lock();
    stored->CopyFrom(observation, false);
    stored->UpdatePressureAverage();
    if (wcslen(texts.metarText) > 1) stored->SetObservationText(texts.metarText);
  }
  HandOnTaf(host, location, station, observation, stored, texts.tafText);
  // Another program may have removed or renamed the location meanwhile: its key is not made
  // again for a report this run holds in memory anyway.
  (void)WriteWhileListed(location->m_CityCode.GetText(), u"station record", [&] {
    CAutoLock lock = location->Lock();
    stored->Save(location->GetRegistryKey(), station);
    return true;
  });
  LogMessage(u"%s provided more recent data", code);
  return 0;
}

}  // namespace

void FindAndDecodeMetar(IMetarHost* host, LPCWSTR code, LPCWSTR text, int length,
                        float timezoneHours, CWeatherRecord* observation, CMetarFindResult* texts) {
  texts->metarText[0] = 0;
  texts->tafText[0] = 0;
  if (!code || !*code || !text || length <= 0 || !observation) return;
  CTokenList list;
  if (!Tokenize(text, length, &list) || list.count < 4) return;
  CFinder finder{host, code, timezoneHours, observation, texts, list.tokens.get(), list.count};
  finder.Run();
}

bool IsAcceptableObservation(const CWeatherRecord& observation) {
  if (observation.TempHigh.IsValid() || observation.TempLow.IsValid()) return true;
  return observation.Temperature.IsValid() &&
         observation.Temperature.GetRounded(TEMPERATURE_CELSIUS) < 100;
}

void ChooseMetarCondition(CWeatherRecord* observation, LPCWSTR metarText, BYTE* thunder,
                          int* severity) {
  *thunder = 0;
  *severity = 0;
  const bool windy = observation->IsExtremeWind();
  WCHAR token[1024];
  int icon = 0, textId = 0, position = 0;
  if (ScanWeatherGroups(metarText, &position, windy, token, 1024, &icon, &textId, thunder,
                        severity)) {
    observation->ConditionTextId = textId - 32000;
    observation->Icon = icon;
    observation->WeatherSeverity = *severity;
    return;
  }
  *thunder = 0;
  *severity = 0;
  int height = 0;
  position = 0;
  if (ScanCloudGroups(metarText, &position, windy, &height, token, 1024, &icon, &textId, true) &&
      height > 10) {
    observation->ConditionTextId = textId - 32000;
    observation->Icon = icon;
  }
}

int LoadMetar(IMetarHost& host, CWeatherForecast* location, LPCWSTR code, LPCWSTR text, int length,
              int station) {
  if (!location || !code || !*code || !text || length <= 0) return static_cast<int>(E_FAIL);
  std::unique_ptr<CMetarFindResult> texts(new (std::nothrow) CMetarFindResult);
  std::unique_ptr<CWeatherRecord> observation(new (std::nothrow) CWeatherRecord);
  if (!texts || !observation) return static_cast<int>(E_FAIL);
  {
    CTokenList probe;
    if (!Tokenize(text, length, &probe) || probe.count < 4) return static_cast<int>(E_FAIL);
  }
  FindAndDecodeMetar(&host, code, text, length, location->GetTimezoneHours(), observation.get(),
                     texts.get());
  int result = StoreObservation(host, location, code, station, *observation, *texts);
  LogMessage(u"CWeatherFeed::LoadMetar - completed for %s", Safe(code));
  return result;
}
