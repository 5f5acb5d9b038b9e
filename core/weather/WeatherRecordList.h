// CWeatherRecordList: a date-ordered list of weather records of one location. The forecast list
// ("WD%03d" values of the location key) holds whole forecast days and hourly records side by
// side; the historical list ("HD%03d") holds month-only averages (year and day 0).
//
// The list loads with the filters that keep a forecast current, merges records of the same time,
// sorts, drops what is out of date, and walks its records with a cursor for the views. It has no
// lock of its own: the owning location locks around every use, and the cursor is shared state,
// so one walk at a time per list. Record pointers returned by the finders stay good until the
// list grows, shrinks, or a record is removed.
#pragma once

class CRecordListWrites;

#include <functional>

#include "core/signalling/StopFlag.h"
#include "core/weather/WeatherRecord.h"
#include "platform/base/types.h"

class CWeatherRecordList {
 public:
  CWeatherRecordList();
  ~CWeatherRecordList();
  CWeatherRecordList(const CWeatherRecordList&) = delete;
  CWeatherRecordList& operator=(const CWeatherRecordList&) = delete;

  // Destroys the records and frees the array.
  void Clear();

  // Reads the list values prefix + number from 0 on. Numbers below 10 may have gaps; from 10
  // on the first missing value ends the list. A forecast record far from the one kept before it
  // is left out (or, from number 10 on, ends the list). Stops early when the abort flag is set.
  // The forecast list is then sorted and its out-of-date records dropped.
  void LoadFromRegistry(LPCWSTR keyPath, LPCWSTR prefix, bool historical,
                        const CStopFlag* abortFlag);

  // Merges the record into one of the same time (month-only records: the same month, taking
  // only the fields the new record has set) or appends it. A forecast record more than 2 days
  // before now (when now is given) is not added. Only a Valid record enters the list. True
  // when the record was merged or added.
  bool AddOrMerge(const CWeatherRecord& record, const SYSTEMTIME* now, bool historical);

  // Removes one of the list's records; nothing for a record not in the list.
  void Remove(CWeatherRecord* record);

  // Ascending by date and time (a whole-day record before the hours of its date); without
  // keepOld, out-of-date records are dropped afterwards.
  void SortByDate(bool keepOld);
  // Removes records that are not plausible and the records older than 48 hours before the
  // first recent one, then gives back spare slots.
  void DropOldRecords();

  // Adds n cleared slots; false (list unchanged) for no slots.
  bool Grow(int slots);
  // Only with more than 20 spare slots: keeps exactly count slots. True when it did.
  bool Shrink();

  bool HasValidRecord() const;
  bool HasValidDayRecord() const;
  // A plausible hourly record that is not expired, or (ahead) that is not earlier than now and
  // fresh.
  bool HasCurrentTimedRecord(bool ahead) const;

  // Cursor finders. Each sets the mark to the record it returns and the cursor just after it;
  // a finder that finds nothing returns null and leaves the mark. The "First" finders start
  // from the first record, the "Next" ones from the cursor, repeating n times (n <= 1: once).
  CWeatherRecord* FindFirstFrom(const SYSTEMTIME* time);
  CWeatherRecord* FindFirstDay(const SYSTEMTIME* time);
  CWeatherRecord* GetNext(int n, const SYSTEMTIME* time);
  CWeatherRecord* GetNextDay(int n, const SYSTEMTIME* time);
  CWeatherRecord* GetNextTimed(int n, const SYSTEMTIME* time);
  CWeatherRecord* GetMarked();

  // Writes record i as number i + 1 and deletes the 30 numbers after the last one (numbers 1 to
  // 149 when the list is empty). Number 0 is never written.
  // All in one change of the registry.
  void SaveToRegistry(LPCWSTR keyPath, LPCWSTR prefix);
  // The same values gathered for a change that holds other lists too.
  void AddListWrites(LPCWSTR prefix, CRecordListWrites* writes) const;

  int GetCount() const { return m_Count; }
  int GetCapacity() const { return m_Capacity; }
  // The record at the index, or null outside 0..count-1.
  CWeatherRecord* GetRecord(int index);
  const CWeatherRecord* GetRecord(int index) const;

 private:
  // AddOrMerge; with knownNew the caller knows no record of the list would take the new one,
  // which is then appended without a search.
  bool AddOrMerge(const CWeatherRecord& record, const SYSTEMTIME* now, bool historical,
                  bool knownNew);
  int IndexOf(const CWeatherRecord* record) const;
  // One step of the finders from the cursor; -1 when nothing matches.
  int StepNext(const SYSTEMTIME* time) const;
  int StepNextDay(const SYSTEMTIME* time) const;
  int StepNextTimed(const SYSTEMTIME* time) const;
  CWeatherRecord* Mark(int index);

  CWeatherRecord* m_Records;
  int m_Capacity;
  int m_Count;
  int m_Cursor;
  int m_Mark;
};

// Derives whole-day forecast records from the hourly ones when the list has no plausible day
// record (or always, with force): each day in the location's time gets the conditions of its
// first hour after 10:00, the day's extremes and the location's date of that day, as a day a
// template gives. toLocationTime turns an hour's UTC time into the location's time in place. The
// day still being gathered at the end gives no record. False when nothing was done.
bool GenerateDailyFromHourly(CWeatherRecordList& list, bool force,
                             const std::function<void(SYSTEMTIME*)>& toLocationTime);
// The same for a location whose time is UTC plus a fixed number of hours.
bool GenerateDailyFromHourly(CWeatherRecordList& list, bool force, float hoursFromUtc);
