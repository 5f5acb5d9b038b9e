#include "core/weather/WeatherRecordList.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/log/DebugLog.h"
#include "core/signalling/StopFlag.h"
#include "core/signalling/Verify.h"
#include "core/time/Calendar.h"
#include "core/weather/RecordListWrites.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// The list grows by this many slots at a time and gives back its spare slots only when more
// than this many are spare.
const int kGrowStep = 20;

bool IsMonthOnly(const CWeatherRecord& record) {
  return record.Time.wYear == 0 && record.Time.wDay == 0 && record.Time.wMonth != 0;
}

// Every list value of an open key, read once: the list is sized by how many are stored, found
// by the load's own rule for where the list ends, and then filled from the texts read, instead
// of asking the registry for each value twice.
struct StoredList {
  struct Slot {
    ListValueRead read;
    size_t offset;  // of its text in texts
  };
  std::vector<Slot> slots;
  std::u16string texts;
  int stored = 0;

  void Read(HKEY key, LPCWSTR prefix) {
    if (!key || !prefix) return;
    for (int n = 0;; ++n) {
      bool isStored = false;
      const size_t offset = texts.size();
      slots.push_back({ReadListValueText(key, prefix, n, &texts, &isStored), offset});
      if (isStored)
        ++stored;
      else if (n >= 10)
        break;
    }
  }

  // As record.LoadListValue(key, keyPath, n, prefix), from the text read where there is one.
  bool Load(CWeatherRecord& record, HKEY key, LPCWSTR keyPath, int n, LPCWSTR prefix) const {
    if (n < 0 || (size_t)n >= slots.size() || slots[(size_t)n].read == ListValueRead::kLong)
      return record.LoadListValue(key, keyPath, n, prefix);
    const Slot& slot = slots[(size_t)n];
    if (slot.read == ListValueRead::kMissing) return false;
    return record.LoadListText(texts.c_str() + slot.offset);
  }
};

bool HasTimeOfDayInRange(const SYSTEMTIME& t) {
  return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59;
}

// A time as seconds from a fixed day. For times of the day in range, DiffHours(a, b) is 0 exactly
// when the counts are equal and positive exactly when a's is the larger, whatever the dates hold
// (a day past its month's end included): the parts of the difference cannot cancel.
long long MomentOf(const SYSTEMTIME& t) {
  static const SYSTEMTIME kFixedDay = {2000, 1, 0, 1, 0, 0, 0, 0};
  return (long long)DiffDays(&t, &kFixedDay) * 86400LL + (long long)t.wHour * 3600LL +
         (long long)t.wMinute * 60LL + (long long)t.wSecond;
}

bool IsPlainTime(const SYSTEMTIME& t) {
  static const WORD kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59)
    return false;
  if (t.wDay <= kMonthDays[t.wMonth]) return true;
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  return t.wMonth == 2 && leap && t.wDay == 29;
}

// DiffHours(a, b) == 0, cheaply for the usual times: two dates of the calendar with times of the
// day in range are the same moment only when every field is equal. bPlain is IsPlainTime(b),
// worked out once by a caller that compares b with every record of a list.
bool SameMoment(const SYSTEMTIME& a, const SYSTEMTIME& b, bool bPlain) {
  const bool equalFields = a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
                           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
  if (equalFields) return true;
  if (bPlain && IsPlainTime(a)) return false;
  return DiffHours(&a, &b) == 0.0f;
}

SYSTEMTIME CurrentUtcTime() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return now;
}

}  // namespace

CWeatherRecordList::CWeatherRecordList()
    : m_Records(nullptr), m_Capacity(0), m_Count(0), m_Cursor(0), m_Mark(0) {}

CWeatherRecordList::~CWeatherRecordList() { Clear(); }

void CWeatherRecordList::Clear() {
  delete[] m_Records;
  m_Records = nullptr;
  m_Capacity = 0;
  m_Count = 0;
  m_Cursor = 0;
  m_Mark = 0;
}

CWeatherRecord* CWeatherRecordList::GetRecord(int index) {
  if (!m_Records || index < 0 || index >= m_Count) return nullptr;
  return &m_Records[index];
}

const CWeatherRecord* CWeatherRecordList::GetRecord(int index) const {
  if (!m_Records || index < 0 || index >= m_Count) return nullptr;
  return &m_Records[index];
}

int CWeatherRecordList::IndexOf(const CWeatherRecord* record) const {
  if (!m_Records || !record) return -1;
  for (int i = 0; i < m_Count; ++i)
    if (&m_Records[i] == record) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Loading and saving.

void CWeatherRecordList::LoadFromRegistry(LPCWSTR keyPath, LPCWSTR prefix, bool historical,
                                          const CStopFlag* abortFlag) {
  Clear();
  const SYSTEMTIME now = CurrentUtcTime();
  SYSTEMTIME reference = now;
  AddToSystemTime(&reference, 0, 0, -2, 0, 0, 0);

  HKEY key = nullptr;
  if (!keyPath || RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    key = nullptr;
  StoredList list;
  list.Read(key, prefix);
  // One slot stays spare, as when the list grows.
  if (list.stored + 1 > m_Capacity) (void)Grow(list.stored + 1 - m_Capacity);

  // While every record of the list has a plain time, a new record with a plain time is the same
  // moment as one of them only when every field and the time-of-day flag are equal: the sorted
  // keys of the records find that without comparing the new record with each (the records come
  // nearly in time order, so a key mostly goes at the end). Any other record is merged by the
  // search, after which the keys are made again from the list.
  std::vector<uint64_t> plainKeys;
  plainKeys.reserve((size_t)list.stored);
  bool allPlain = true;
  auto keyOf = [](const CWeatherRecord& r) {
    const SYSTEMTIME& t = r.Time;
    return (uint64_t)t.wYear << 48 | (uint64_t)t.wMonth << 40 | (uint64_t)t.wDay << 32 |
           (uint64_t)t.wHour << 24 | (uint64_t)t.wMinute << 16 | (uint64_t)t.wSecond << 8 |
           (uint64_t)(r.HasTimeOfDay ? 1 : 0);
  };
  auto remakeKeys = [&] {
    plainKeys.clear();
    allPlain = true;
    for (int i = 0; i < m_Count && allPlain; ++i) {
      allPlain = IsPlainTime(m_Records[i].Time);
      plainKeys.push_back(keyOf(m_Records[i]));
    }
    std::sort(plainKeys.begin(), plainKeys.end());
  };

  CWeatherRecord record;
  for (int n = 0; !IsFlagSet(abortFlag); ++n) {
    if (!list.Load(record, key, keyPath, n, prefix)) {
      if (n >= 10) break;
      continue;
    }
    if (!historical && reference.wYear > 0) {
      const int days = DiffDays(&record.Time, &reference);
      if (days > 4) {
        if (n >= 10) break;
        continue;
      }
      if (days < -2) continue;
    }
    const uint64_t moment = keyOf(record);
    const auto at = std::lower_bound(plainKeys.begin(), plainKeys.end(), moment);
    const bool knownNew =
        allPlain && IsPlainTime(record.Time) && (at == plainKeys.end() || *at != moment);
    const int countBefore = m_Count;
    AddOrMerge(record, &now, historical, knownNew);
    if (knownNew) {
      if (m_Count != countBefore) plainKeys.insert(at, moment);
    } else {
      remakeKeys();
    }
    reference = record.Time;
  }

  if (key) RegCloseKey(key);
  if (!historical) SortByDate(false);
}

void CWeatherRecordList::SaveToRegistry(LPCWSTR keyPath, LPCWSTR prefix) {
  CRecordListWrites writes;
  AddListWrites(prefix, &writes);
  (void)writes.Commit(keyPath);
}

void CWeatherRecordList::AddListWrites(LPCWSTR prefix, CRecordListWrites* writes) const {
  NV_VERIFY(prefix != nullptr && writes != nullptr);
  CWeatherRecord cleared;
  if (m_Count > 0) {
    for (int i = 0; i < m_Count; ++i) m_Records[i].AddListValueWrites(i + 1, prefix, writes);
    for (int number = m_Count + 1; number <= m_Count + 30; ++number)
      cleared.AddListValueWrites(number, prefix, writes);
  } else {
    for (int number = 1; number <= 149; ++number)
      cleared.AddListValueWrites(number, prefix, writes);
  }
}

// ---------------------------------------------------------------------------------------------
// Changing the list.

bool CWeatherRecordList::AddOrMerge(const CWeatherRecord& record, const SYSTEMTIME* now,
                                    bool historical) {
  return AddOrMerge(record, now, historical, false);
}

bool CWeatherRecordList::AddOrMerge(const CWeatherRecord& record, const SYSTEMTIME* now,
                                    bool historical, bool knownNew) {
  if (!record.Valid) return false;
  if (!historical && now && DiffDays(&record.Time, now) < -2) return false;

  const bool newIsMonthOnly = IsMonthOnly(record);
  const bool newIsPlain = IsPlainTime(record.Time);
  for (int i = 0; i < m_Count && !knownNew; ++i) {
    CWeatherRecord& existing = m_Records[i];
    if (newIsMonthOnly && IsMonthOnly(existing)) {
      if (existing.Time.wMonth == record.Time.wMonth) {
        existing.CopyFrom(record, true);
        return true;
      }
      continue;
    }
    if (existing.HasTimeOfDay == record.HasTimeOfDay &&
        SameMoment(existing.Time, record.Time, newIsPlain)) {
      existing.CopyFrom(record, false);
      return true;
    }
  }

  if (m_Count + 1 >= m_Capacity && !Grow(kGrowStep)) return false;
  m_Records[m_Count].CopyFrom(record, false);
  ++m_Count;
  return true;
}

void CWeatherRecordList::Remove(CWeatherRecord* record) {
  const int index = IndexOf(record);
  if (index < 0) return;
  for (int i = index; i + 1 < m_Count; ++i) m_Records[i].SwapWith(m_Records[i + 1]);
  --m_Count;
  for (int i = m_Count; i < m_Capacity; ++i) m_Records[i].Clear();
}

void CWeatherRecordList::SortByDate(bool keepOld) {
  // Each record's moment is worked out once, not once per comparison; the exchanges stay those
  // of comparing the times themselves, so records of the same moment keep the order they had.
  // That holds while every time of the day is in range; a damaged one is compared as before.
  bool inRange = true;
  for (int i = 0; i < m_Count && inRange; ++i) inRange = HasTimeOfDayInRange(m_Records[i].Time);
  if (!inRange) {
    for (int i = 0; i < m_Count; ++i)
      for (int j = i + 1; j < m_Count; ++j)
        if (DiffHours(&m_Records[i].Time, &m_Records[j].Time) > 0.0f)
          m_Records[i].SwapWith(m_Records[j]);
    if (!keepOld) DropOldRecords();
    return;
  }
  std::vector<long long> moments((size_t)(m_Count > 0 ? m_Count : 0));
  for (int i = 0; i < m_Count; ++i) moments[(size_t)i] = MomentOf(m_Records[i].Time);
  for (int i = 0; i < m_Count; ++i)
    for (int j = i + 1; j < m_Count; ++j)
      if (moments[(size_t)i] > moments[(size_t)j]) {
        m_Records[i].SwapWith(m_Records[j]);
        std::swap(moments[(size_t)i], moments[(size_t)j]);
      }
  if (!keepOld) DropOldRecords();
}

void CWeatherRecordList::DropOldRecords() {
  const SYSTEMTIME now = CurrentUtcTime();
  bool removed = true;
  while (removed) {
    removed = false;
    bool recent = false;
    for (int i = 0; i < m_Count; ++i) {
      CWeatherRecord& record = m_Records[i];
      if (!record.IsValid()) {
        Remove(&record);
        removed = true;
        break;
      }
      if (!recent) {
        if (DiffHours(&now, &record.Time) > 48.0f) {
          Remove(&record);
          removed = true;
          break;
        }
        recent = true;
      }
    }
  }
  Shrink();
}

bool CWeatherRecordList::Grow(int slots) {
  if (slots <= 0) return false;
  CWeatherRecord* records = new CWeatherRecord[m_Capacity + slots];
  for (int i = 0; i < m_Capacity; ++i) records[i].SwapWith(m_Records[i]);
  delete[] m_Records;
  m_Records = records;
  m_Capacity += slots;
  return true;
}

bool CWeatherRecordList::Shrink() {
  if (m_Capacity <= m_Count + kGrowStep) return false;
  if (m_Count == 0) {
    delete[] m_Records;
    m_Records = nullptr;
    m_Capacity = 0;
    return true;
  }
  CWeatherRecord* records = new CWeatherRecord[m_Count];
  for (int i = 0; i < m_Count; ++i) records[i].SwapWith(m_Records[i]);
  delete[] m_Records;
  m_Records = records;
  m_Capacity = m_Count;
  if (m_Cursor > m_Count) m_Cursor = m_Count;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Tests.

bool CWeatherRecordList::HasValidRecord() const {
  for (int i = 0; i < m_Count; ++i)
    if (m_Records[i].IsValid()) return true;
  return false;
}

bool CWeatherRecordList::HasValidDayRecord() const {
  for (int i = 0; i < m_Count; ++i)
    if (!m_Records[i].HasTimeOfDay && m_Records[i].IsValid()) return true;
  return false;
}

bool CWeatherRecordList::HasCurrentTimedRecord(bool ahead) const {
  const SYSTEMTIME now = CurrentUtcTime();
  for (int i = 0; i < m_Count; ++i) {
    const CWeatherRecord& record = m_Records[i];
    if (!record.HasTimeOfDay || !record.IsValid()) continue;
    if (!ahead) {
      if (!record.IsExpired(now)) return true;
    } else if (DiffHours(&record.Time, &now) >= 0.0f &&
               record.GetAgeLevel(now) == AGE_LEVEL_FRESH) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Cursor.

CWeatherRecord* CWeatherRecordList::Mark(int index) {
  if (index < 0 || index >= m_Count) return nullptr;
  m_Mark = index;
  m_Cursor = index + 1;
  return &m_Records[index];
}

CWeatherRecord* CWeatherRecordList::GetMarked() {
  if (m_Mark < 0 || m_Mark >= m_Count || !m_Records) return nullptr;
  return &m_Records[m_Mark];
}

CWeatherRecord* CWeatherRecordList::FindFirstFrom(const SYSTEMTIME* time) {
  m_Cursor = 0;
  m_Mark = 0;
  for (int i = 0; i < m_Count; ++i)
    if (!time || DiffHours(&m_Records[i].Time, time) >= 0.0f) return Mark(i);
  return nullptr;
}

CWeatherRecord* CWeatherRecordList::FindFirstDay(const SYSTEMTIME* time) {
  m_Cursor = 0;
  m_Mark = 0;
  if (!time) return Mark(0);

  SYSTEMTIME reference = {};
  if (time->wYear > 2006) {
    reference = *time;
    reference.wHour = 0;
    reference.wMinute = 0;
    reference.wSecond = 0;
    reference.wMilliseconds = 0;
  } else if (HasValidRecord()) {
    // A month-only time: the months are compared within one leap year.
    reference.wYear = 2008;
    reference.wMonth = time->wMonth;
  }

  for (int i = 0; i < m_Count; ++i) {
    const CWeatherRecord& record = m_Records[i];
    if (IsMonthOnly(record)) {
      SYSTEMTIME month = {};
      month.wYear = 2008;
      month.wMonth = record.Time.wMonth;
      if (DiffDays(&month, &reference) >= 0) return Mark(i);
    } else if (!record.HasTimeOfDay) {
      if (DiffHours(&record.Time, &reference) > -24.0f) return Mark(i);
    }
  }
  return nullptr;
}

int CWeatherRecordList::StepNext(const SYSTEMTIME* time) const {
  for (int i = m_Cursor < 0 ? 0 : m_Cursor; i < m_Count; ++i) {
    const CWeatherRecord& record = m_Records[i];
    if (!time) return i;
    const float hours = DiffHours(&record.Time, time);
    // A day record stands for the 24 hours after its date-time.
    if (record.HasTimeOfDay ? hours >= 0.0f : hours >= -24.0f) return i;
  }
  return -1;
}

int CWeatherRecordList::StepNextDay(const SYSTEMTIME* time) const {
  const CWeatherRecord* marked =
      (m_Mark >= 0 && m_Mark < m_Count && m_Records) ? &m_Records[m_Mark] : nullptr;
  for (int i = m_Cursor < 0 ? 0 : m_Cursor; i < m_Count; ++i) {
    const CWeatherRecord& record = m_Records[i];
    if (record.HasTimeOfDay) continue;
    if (time) {
      if (DiffHours(&record.Time, time) >= -24.0f) return i;
    } else {
      if (!marked) return i;
      const float hours = DiffHours(&record.Time, &marked->Time);
      if (hours >= 0.0f && hours < 48.0f) return i;
    }
  }
  return -1;
}

int CWeatherRecordList::StepNextTimed(const SYSTEMTIME* time) const {
  for (int i = m_Cursor < 0 ? 0 : m_Cursor; i < m_Count; ++i) {
    const CWeatherRecord& record = m_Records[i];
    if (!record.HasTimeOfDay) continue;
    if (!time || DiffHours(&record.Time, time) >= 0.0f) return i;
  }
  return -1;
}

CWeatherRecord* CWeatherRecordList::GetNext(int n, const SYSTEMTIME* time) {
  CWeatherRecord* result = nullptr;
  const int steps = n < 1 ? 1 : n;
  for (int step = 0; step < steps; ++step) result = Mark(StepNext(time));
  return result;
}

CWeatherRecord* CWeatherRecordList::GetNextDay(int n, const SYSTEMTIME* time) {
  CWeatherRecord* result = nullptr;
  const int steps = n < 1 ? 1 : n;
  for (int step = 0; step < steps; ++step) result = Mark(StepNextDay(time));
  return result;
}

CWeatherRecord* CWeatherRecordList::GetNextTimed(int n, const SYSTEMTIME* time) {
  CWeatherRecord* result = nullptr;
  const int steps = n < 1 ? 1 : n;
  for (int step = 0; step < steps; ++step) result = Mark(StepNextTimed(time));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Whole days from hours.

namespace {

struct DayExtremes {
  double highest;
  double lowest;
  CSpeedValue wind;
  double windMph;
  int windDirection;
  bool windSeen;
  CSpeedValue gust;
  double gustMph;
  bool gustSeen;
  int humidity;
  int chance;
  double rainfall;

  void Start(double startingWind) {
    highest = -200.0;
    lowest = 200.0;
    wind.Reset();
    windMph = startingWind;
    windDirection = -1;
    windSeen = false;
    gust.Reset();
    gustMph = startingWind;
    gustSeen = false;
    humidity = -1;
    chance = -1;
    rainfall = -1.0;
  }

  void Take(const CWeatherRecord& record) {
    const CTemperatureValue* temperature = nullptr;
    if (record.Temperature.IsValid())
      temperature = &record.Temperature;
    else if (record.TempHigh.IsValid())
      temperature = &record.TempHigh;
    else if (record.TempLow.IsValid())
      temperature = &record.TempLow;
    if (temperature) {
      const double celsius = temperature->Get(TEMPERATURE_CELSIUS);
      if (celsius > highest) highest = celsius;
      if (celsius < lowest) lowest = celsius;
    }
    // Strictly greater: on a tie the earlier hour stays.
    if (record.WindSpeed.IsValid()) {
      const double mph = record.WindSpeed.Get(SPEED_MPH);
      if (mph > windMph) {
        windMph = mph;
        wind.CopyFrom(record.WindSpeed);
        windDirection = record.WindDirection;
        windSeen = true;
      }
    }
    if (record.WindGust.IsValid()) {
      const double mph = record.WindGust.Get(SPEED_MPH);
      if (mph > gustMph) {
        gustMph = mph;
        gust.CopyFrom(record.WindGust);
        gustSeen = true;
      }
    }
    const int h = record.GetHumidity();
    if (h > humidity) humidity = h;
    if (record.PrecipitationChance > chance) chance = record.PrecipitationChance;
    if (record.Rainfall.IsValid()) {
      const double mm = record.Rainfall.Convert(DISTANCE_MM);
      if (mm > rainfall) rainfall = mm;
    }
  }

  void Finish(CWeatherRecord& day) const {
    if (highest > -200.0) day.TempHigh.Set(highest, TEMPERATURE_CELSIUS);
    if (lowest < 200.0) day.TempLow.Set(lowest, TEMPERATURE_CELSIUS);
    day.Temperature.Reset();
    if (windSeen) {
      day.WindSpeed.CopyFrom(wind);
      day.WindDirection = windDirection;
    }
    if (gustSeen) day.WindGust.CopyFrom(gust);
    if (humidity > -1) day.Humidity = humidity;
    if (chance > -1) day.PrecipitationChance = chance;
    if (rainfall > -1.0) day.Rainfall.Set(rainfall, DISTANCE_MM);
    day.Time.wHour = 0;
    day.Time.wMinute = 0;
    day.Time.wSecond = 0;
    day.Time.wMilliseconds = 0;
    day.HasTimeOfDay = false;
    day.FromList = true;
  }
};

}  // namespace

bool GenerateDailyFromHourly(CWeatherRecordList& list, bool force,
                             const std::function<void(SYSTEMTIME*)>& toLocationTime) {
  if (list.GetCount() == 0) return false;
  if (!force && list.HasValidDayRecord()) return false;
  LogMessage(u"Generating daily forecast from hourly forecast data");

  // The day being gathered, at 10:00 of its date in the location's time.
  SYSTEMTIME day = list.GetRecord(0)->Time;
  day.wHour = 10;
  day.wMinute = 0;
  day.wSecond = 0;
  day.wMilliseconds = 0;
  AddToSystemTime(&day, 0, 0, -1, 0, 0, 0);

  DayExtremes extremes;
  extremes.Start(-100.0);
  CWeatherRecord dayRecord;
  bool started = false;

  // Finished days are appended while walking; they have no time of day and are passed over.
  for (int i = 0; i < list.GetCount(); ++i) {
    const CWeatherRecord* record = list.GetRecord(i);
    if (!record->HasTimeOfDay) continue;
    SYSTEMTIME local = record->Time;
    toLocationTime(&local);

    if (local.wDay != day.wDay) {
      if (started) {
        extremes.Finish(dayRecord);
        list.AddOrMerge(dayRecord, nullptr, false);
        dayRecord.Clear();
        started = false;
        record = list.GetRecord(i);
      }
      day.wYear = local.wYear;
      day.wMonth = local.wMonth;
      day.wDay = local.wDay;
      extremes.Start(0.0);
    }

    extremes.Take(*record);

    // The day takes its conditions from its first hour after 10:00, and its date from the
    // location's calendar: the hour's UTC date is another day wherever the zone lies far from
    // UTC (the hour after 10:00 in Auckland is the evening before in UTC).
    if (!started && DiffHours(&local, &day) > 0.0f) {
      dayRecord.CopyFrom(*record, false);
      dayRecord.Time.wYear = local.wYear;
      dayRecord.Time.wMonth = local.wMonth;
      dayRecord.Time.wDay = local.wDay;
      dayRecord.Time.wDayOfWeek = local.wDayOfWeek;
      started = true;
    }
  }

  list.SortByDate(false);
  return true;
}

bool GenerateDailyFromHourly(CWeatherRecordList& list, bool force, float hoursFromUtc) {
  const int offsetMinutes = (int)(hoursFromUtc * 60.0f);
  return GenerateDailyFromHourly(list, force, [offsetMinutes](SYSTEMTIME* time) {
    AddToSystemTime(time, 0, 0, 0, 0, offsetMinutes, 0);
  });
}
