// Weather record lists: loading from the device's registry with gaps, far and old records,
// merging, sorting and dropping, the cursor, saving, and whole days made from hourly records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/time/Calendar.h"
#include "core/registry/Registry.h"
#include "core/weather/WeatherRecordList.h"
#include "core/tests/support/time_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const WCHAR kKey[] = NV_REGISTRY_KEY u"\\Testville";

SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0) {
  return timetest::Time(year, month, day, hour, minute);
}

// Today's UTC date plus days, at the given time.
SYSTEMTIME Today(int days, int hour = 0, int minute = 0) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = 0;
  t.wMilliseconds = 0;
  AddToSystemTime(&t, 0, 0, days, 0, 0, 0);
  return t;
}

// A plausible, valid record: a whole day unless it has a time of day.
void MakeRecord(CWeatherRecord& r, const SYSTEMTIME& time, bool hourly, double temperature) {
  r.Clear();
  r.Time = time;
  r.HasTimeOfDay = hourly;
  r.FromList = true;
  r.Temperature.Set(temperature, TEMPERATURE_CELSIUS);
  r.Valid = true;
}

void Add(CWeatherRecordList& list, const SYSTEMTIME& time, bool hourly, double temperature) {
  CWeatherRecord r;
  MakeRecord(r, time, hourly, temperature);
  ASSERT_TRUE(list.AddOrMerge(r, nullptr, false));
}

void AddMonth(CWeatherRecordList& list, int month, double high) {
  CWeatherRecord r;
  r.Time.wMonth = (WORD)month;
  r.TempHigh.Set(high, TEMPERATURE_CELSIUS);
  r.FromList = true;
  r.Valid = true;
  ASSERT_TRUE(list.AddOrMerge(r, nullptr, true));
}

// Stores a list value dated as given, with its temperature as a marker.
void Store(const char16_t* prefix, int number, const SYSTEMTIME& time, bool hourly,
           double marker) {
  CWeatherRecord r;
  MakeRecord(r, time, hourly, marker);
  WCHAR name[16];
  swprintf(name, 16, u"%s%03d", prefix, number);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, name, r.FormatListText().c_str()));
}

bool Exists(LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, kKey, name, &text);
}

std::vector<double> Markers(const CWeatherRecordList& list) {
  std::vector<double> markers;
  for (int i = 0; i < list.GetCount(); ++i)
    markers.push_back(list.GetRecord(i)->Temperature.Get(TEMPERATURE_CELSIUS));
  return markers;
}

double Marker(const CWeatherRecord* r) {
  return r ? r->Temperature.Get(TEMPERATURE_CELSIUS) : -1.0;
}

}  // namespace

TEST(RecordList, NewListIsEmpty) {
  CWeatherRecordList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0);
  EXPECT_EQ(list.GetRecord(0), nullptr);
  EXPECT_EQ(list.FindFirstFrom(nullptr), nullptr);
  EXPECT_EQ(list.FindFirstDay(nullptr), nullptr);
  EXPECT_EQ(list.GetNext(1, nullptr), nullptr);
  EXPECT_EQ(list.GetMarked(), nullptr);
  EXPECT_FALSE(list.HasValidRecord());
}

TEST(RecordList, LoadPassesGapsBelowTen) {
  // WD000 missing, WD001-WD004, WD005 missing, WD006, WD007-WD010 missing, WD011.
  Store(u"WD", 1, Today(0), false, 1);
  Store(u"WD", 2, Today(1), false, 2);
  Store(u"WD", 3, Today(2), false, 3);
  Store(u"WD", 4, Today(3), false, 4);
  Store(u"WD", 6, Today(4), false, 6);
  Store(u"WD", 11, Today(5), false, 11);
  CWeatherRecordList list;
  list.LoadFromRegistry(kKey, u"WD", false, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{1, 2, 3, 4, 6}));
  EXPECT_TRUE(list.GetRecord(0)->FromList);

  // Legacy names are read too.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"WD006"));
  CWeatherRecord r;
  MakeRecord(r, Today(4), false, 66);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"WD6", r.FormatListText().c_str()));
  list.LoadFromRegistry(kKey, u"WD", false, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{1, 2, 3, 4, 66}));
}

// A value too long for the quick read is read whole; a value of another type counts as stored
// but reads as missing, so that its older name is read instead, and from 10 on it ends the list.
TEST(RecordList, LoadReadsLongTextsAndPassesValuesOfAnotherType) {
  CWeatherRecord r;
  MakeRecord(r, Today(0), false, 1);
  const std::u16string longText = r.FormatListText() + u"|" + std::u16string(3000, u'x');
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, u"WD001", longText.c_str()));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"WD002", 2));
  MakeRecord(r, Today(1), false, 22);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"WD2", r.FormatListText().c_str()));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"WD003", 3));
  Store(u"WD", 4, Today(2), false, 4);
  Store(u"WD", 10, Today(3), false, 10);
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"WD011", 11));
  Store(u"WD", 12, Today(4), false, 12);
  CWeatherRecordList list;
  list.LoadFromRegistry(kKey, u"WD", false, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{1, 22, 4, 10}));
}

TEST(RecordList, LoadFromTenOnEndsAtTheFirstGap) {
  for (int n = 0; n <= 12; ++n) Store(u"WD", n, Today(0, n), true, n);
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, kKey, u"WD003"));
  // Not plausible below 10: passed over; from 10 on: the end.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"WD005", u"2009/10/14| | | | |"));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"WD011", u"2000/10/14| | |1.0 | |"));
  CWeatherRecordList list;
  list.LoadFromRegistry(kKey, u"WD", false, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{0, 1, 2, 4, 6, 7, 8, 9, 10}));
}

TEST(RecordList, LoadLeavesOutFarForecastRecords) {
  Store(u"WD", 1, Today(2), false, 1);   // 4 days after the start reference (now - 2 days)
  Store(u"WD", 2, Today(-1), false, 2);  // 3 days before the record kept before it: left out
  Store(u"WD", 3, Today(7), false, 3);   // 5 days after it: left out
  Store(u"WD", 4, Today(3), false, 4);
  Store(u"WD", 5, Today(1), false, 5);   // 2 days before: kept
  Store(u"WD", 10, Today(5), false, 10);
  Store(u"WD", 11, Today(12), false, 11);  // from 10 on, a far record ends the list
  Store(u"WD", 12, Today(7), false, 12);
  CWeatherRecordList list;
  list.LoadFromRegistry(kKey, u"WD", false, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{5, 1, 4, 10}));  // sorted by date

  // The historical list takes every plausible record, however old, in the stored order.
  Store(u"HD", 1, Date(0, 8, 0), false, 8);  // month-only needs a high or a low
  Store(u"HD", 2, Date(2001, 5, 1), false, 5);
  list.LoadFromRegistry(kKey, u"HD", true, nullptr);
  EXPECT_EQ(Markers(list), (std::vector<double>{5}));

  CWeatherRecordList months;
  for (int n = 1; n <= 3; ++n) {
    CWeatherRecord r;
    r.Time.wMonth = (WORD)(n == 2 ? 1 : n == 1 ? 8 : 3);
    r.TempHigh.Set(r.Time.wMonth, TEMPERATURE_CELSIUS);
    r.Valid = true;
    r.SaveListValue(kKey, n, u"HD");
  }
  months.LoadFromRegistry(kKey, u"HD", true, nullptr);
  ASSERT_EQ(months.GetCount(), 3);
  EXPECT_EQ(months.GetRecord(0)->Time.wMonth, 8);
  EXPECT_EQ(months.GetRecord(1)->Time.wMonth, 1);
  EXPECT_EQ(months.GetRecord(2)->Time.wMonth, 3);
}

TEST(RecordList, LoadStopsAtTheAbortFlag) {
  Store(u"WD", 0, Today(0), false, 0);
  Store(u"WD", 1, Today(1), false, 1);
  CStopFlag abortFlag;
  abortFlag.Set();
  CWeatherRecordList list;
  list.LoadFromRegistry(kKey, u"WD", false, &abortFlag);
  EXPECT_EQ(list.GetCount(), 0);
  abortFlag.Clear();
  list.LoadFromRegistry(kKey, u"WD", false, &abortFlag);
  EXPECT_EQ(list.GetCount(), 2);
  // A key that does not exist gives an empty list.
  list.LoadFromRegistry(NV_REGISTRY_KEY u"\\Nowhere", u"WD", false, nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(RecordList, MergingRecordsOfTheSameTime) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 14, 6, 0), true, 1);
  Add(list, Date(2009, 10, 14, 9, 0), true, 2);
  Add(list, Date(2009, 10, 14, 6, 0), true, 3);  // same hour: overwrites
  EXPECT_EQ(Markers(list), (std::vector<double>{3, 2}));
  Add(list, Date(2009, 10, 14, 0, 0), false, 4);  // a whole day at the same date: appended
  Add(list, Date(2009, 10, 14, 0, 0), true, 5);   // an hour at 00:00: appended
  EXPECT_EQ(Markers(list), (std::vector<double>{3, 2, 4, 5}));
  Add(list, Date(2009, 10, 14, 0, 0), false, 6);
  EXPECT_EQ(Markers(list), (std::vector<double>{3, 2, 6, 5}));

  // A record that is not valid never enters; a forecast record more than 2 days old neither.
  CWeatherRecord r;
  MakeRecord(r, Date(2009, 10, 15), false, 7);
  r.Valid = false;
  EXPECT_FALSE(list.AddOrMerge(r, nullptr, false));
  const SYSTEMTIME now = Today(0, 12);
  MakeRecord(r, Today(-3, 23, 59), false, 8);
  EXPECT_FALSE(list.AddOrMerge(r, &now, false));
  EXPECT_TRUE(list.AddOrMerge(r, &now, true));  // historical lists take it
  MakeRecord(r, Today(-2), false, 9);
  EXPECT_TRUE(list.AddOrMerge(r, &now, false));
  EXPECT_EQ(list.GetCount(), 6);
}

// Loading merges records of the same moment as AddOrMerge does one record at a time, whether
// the list holds only plain times (found by their fields) or also a date no calendar has
// (30 November + 1, the moment of 1 December), which only the search finds.
TEST(RecordList, LoadMergesAsAddingOneByOneDoes) {
  struct Stored {
    SYSTEMTIME time;
    bool hourly;
  };
  const std::vector<std::vector<Stored>> lists = {
      {{Date(2009, 12, 1), false}, {Date(2009, 12, 1, 5), true}, {Date(2009, 12, 1), false},
       {Date(2009, 12, 1), true}, {Date(2009, 12, 2), false}, {Date(2009, 12, 1, 5), true},
       {Date(2009, 11, 30), false}},
      {{Date(2009, 12, 1), false}, {Date(2009, 12, 2), false}, {Date(2009, 11, 31), false},
       {Date(2009, 12, 1, 3), true}, {Date(2009, 12, 2), false}, {Date(2009, 11, 31), false}},
      {{Date(2009, 11, 31), false}, {Date(2009, 12, 1), false}, {Date(2009, 12, 1, 1), true},
       {Date(2009, 11, 31, 1), true}, {Date(2009, 12, 3), false}}};
  for (size_t l = 0; l < lists.size(); ++l) {
    SCOPED_TRACE(l);
    (void)RegDeleteKey(HKEY_CURRENT_USER, kKey);  // the list before, if any
    CWeatherRecordList expected;
    for (size_t i = 0; i < lists[l].size(); ++i) {
      Store(u"WD", (int)i + 1, lists[l][i].time, lists[l][i].hourly, (double)i + 1);
      CWeatherRecord r;
      MakeRecord(r, lists[l][i].time, lists[l][i].hourly, (double)i + 1);
      expected.AddOrMerge(r, nullptr, true);
    }
    CWeatherRecordList loaded;
    loaded.LoadFromRegistry(kKey, u"WD", true, nullptr);
    EXPECT_EQ(Markers(loaded), Markers(expected));
    ASSERT_EQ(loaded.GetCount(), expected.GetCount());
    for (int i = 0; i < loaded.GetCount(); ++i) {
      EXPECT_EQ(loaded.GetRecord(i)->Time.wDay, expected.GetRecord(i)->Time.wDay);
      EXPECT_EQ(loaded.GetRecord(i)->HasTimeOfDay, expected.GetRecord(i)->HasTimeOfDay);
    }
  }
}

TEST(RecordList, MergingMonths) {
  CWeatherRecordList list;
  CWeatherRecord july;
  july.Time.wMonth = 7;
  july.TempHigh.Set(24.0, TEMPERATURE_CELSIUS);
  july.Rainfall.Set(55.0, DISTANCE_MM);
  july.SunshineHours = 210.0f;
  july.Valid = true;
  ASSERT_TRUE(list.AddOrMerge(july, nullptr, true));
  AddMonth(list, 8, 23.0);

  CWeatherRecord update;
  update.Time.wMonth = 7;
  update.TempLow.Set(13.0, TEMPERATURE_CELSIUS);
  update.RainfallDays = 11.0f;
  update.Valid = true;
  ASSERT_TRUE(list.AddOrMerge(update, nullptr, true));
  ASSERT_EQ(list.GetCount(), 2);
  const CWeatherRecord* merged = list.GetRecord(0);
  EXPECT_DOUBLE_EQ(merged->TempHigh.Get(0), 24.0);
  EXPECT_DOUBLE_EQ(merged->TempLow.Get(0), 13.0);
  EXPECT_DOUBLE_EQ(merged->Rainfall.Convert(DISTANCE_MM), 55.0);
  EXPECT_FLOAT_EQ(merged->SunshineHours, 210.0f);
  EXPECT_FLOAT_EQ(merged->RainfallDays, 11.0f);
  EXPECT_DOUBLE_EQ(list.GetRecord(1)->TempHigh.Get(0), 23.0);
}

TEST(RecordList, SortingAndDroppingOldRecords) {
  CWeatherRecordList list;
  SYSTEMTIME now;
  GetSystemTime(&now);
  SYSTEMTIME old = now;
  AddToSystemTime(&old, 0, 0, 0, -49, 0, 0);
  Add(list, Today(0), false, 3);
  Add(list, Today(-1), false, 2);
  Add(list, Today(0, 15), true, 4);
  Add(list, old, true, 1);
  // Not plausible (the year must be above 2000), wherever it stands.
  CWeatherRecord bad;
  MakeRecord(bad, Date(2000, 1, 1), false, 99);
  ASSERT_TRUE(list.AddOrMerge(bad, nullptr, false));
  Add(list, Today(1), false, 5);

  list.SortByDate(true);
  EXPECT_EQ(Markers(list), (std::vector<double>{99, 1, 2, 3, 4, 5}));
  list.DropOldRecords();
  EXPECT_EQ(Markers(list), (std::vector<double>{2, 3, 4, 5}));
  EXPECT_TRUE(list.HasValidRecord());
  EXPECT_TRUE(list.HasValidDayRecord());
}

// Sorting exchanges records exactly as comparing their times does, whatever the dates hold:
// records of the same moment (a day past its month's end is the next month's day) keep the
// order that comparison leaves, and are merged only when both have a time of day or neither.
TEST(RecordList, SortingAndMergingFollowTheMomentsOfTheTimes) {
  CWeatherRecordList list;
  Add(list, timetest::Time(2026, 4, 30, 23, 59, 59), true, 1);
  Add(list, timetest::Time(2026, 4, 31, 0, 0, 0), false, 2);  // the same moment as 1 May, a whole day
  Add(list, timetest::Time(2026, 5, 1, 0, 0, 0), true, 3);
  Add(list, timetest::Time(2026, 5, 1, 0, 0, 1), true, 4);
  Add(list, timetest::Time(2024, 2, 29, 12, 0, 0), true, 5);
  Add(list, timetest::Time(2026, 5, 1, 0, 0, 0), true, 6);   // merged into 3
  Add(list, timetest::Time(2026, 4, 31, 0, 0, 0), true, 7);  // the same moment again: merged into 3
  ASSERT_EQ(Markers(list), (std::vector<double>{1, 2, 7, 4, 5}));
  list.SortByDate(true);
  EXPECT_EQ(Markers(list), (std::vector<double>{5, 1, 7, 2, 4}));

  // A time of day out of range counts on into the next day.
  CWeatherRecordList overflowing;
  Add(overflowing, timetest::Time(2026, 5, 1, 24, 0, 0), true, 1);
  Add(overflowing, timetest::Time(2026, 5, 2, 0, 0, 0), false, 2);
  Add(overflowing, timetest::Time(2026, 5, 1, 23, 0, 0), true, 3);
  Add(overflowing, timetest::Time(2026, 5, 2, 0, 0, 0), true, 4);  // merged into 1
  ASSERT_EQ(Markers(overflowing), (std::vector<double>{4, 2, 3}));
  overflowing.SortByDate(true);
  EXPECT_EQ(Markers(overflowing), (std::vector<double>{3, 2, 4}));
}

// Record value names as the format strings "%s%03d" and "%s%0d" write them.
TEST(RecordList, ValueNamesAsTheFormatWritesThem) {
  const struct {
    const WCHAR* prefix;
    int number;
    size_t size;
  } cases[] = {{u"WD", 0, 64},   {u"WD", 7, 64},     {u"WD", 42, 64},  {u"WD", 999, 64},
               {u"WD", 1000, 64}, {u"HD", 123456, 64}, {u"MD", -3, 64},  {u"", 5, 64},
               {u"WD", 7, 6},    {u"WD", 7, 5},       {u"WD", 1234, 4}, {u"WD", 2147483647, 64}};
  for (const auto& c : cases) {
    for (int digits : {1, 3}) {
      SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.size) + " " +
                   std::to_string(digits));
      WCHAR expected[64], made[64];
      std::fill(expected, expected + 64, u'#');
      std::fill(made, made + 64, u'#');
      swprintf(expected, c.size, digits == 3 ? u"%s%03d" : u"%s%0d", c.prefix, c.number);
      FormatRecordValueName(made, c.size, c.prefix, c.number, digits);
      EXPECT_EQ(std::u16string(made, 64), std::u16string(expected, 64));
    }
  }
}

TEST(RecordList, SlotsGrowAndShrink) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 1), false, 1);
  EXPECT_EQ(list.GetCapacity(), 20);
  for (int day = 2; day <= 19; ++day) Add(list, Date(2009, 10, day), false, day);
  EXPECT_EQ(list.GetCapacity(), 20);  // 19 records and one spare
  Add(list, Date(2009, 10, 20), false, 20);
  EXPECT_EQ(list.GetCapacity(), 40);
  for (int day = 21; day <= 40; ++day) Add(list, Date(2009, 11, day - 20), false, day);
  EXPECT_EQ(list.GetCount(), 40);
  EXPECT_EQ(list.GetCapacity(), 60);
  EXPECT_FALSE(list.Shrink());  // 20 spare: more than 20 needed

  // Removing shifts the later records down and clears the freed slot.
  CWeatherRecord* third = list.GetRecord(2);
  list.Remove(third);
  EXPECT_EQ(list.GetCount(), 39);
  EXPECT_DOUBLE_EQ(Marker(list.GetRecord(2)), 4.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetRecord(38)), 40.0);
  CWeatherRecord outsider;
  list.Remove(&outsider);
  EXPECT_EQ(list.GetCount(), 39);

  EXPECT_TRUE(list.Shrink());
  EXPECT_EQ(list.GetCapacity(), 39);
  for (int i = 0; i < 21; ++i) list.Remove(list.GetRecord(0));
  EXPECT_EQ(list.GetCount(), 18);
  EXPECT_DOUBLE_EQ(Marker(list.GetRecord(0)), 23.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetRecord(17)), 40.0);
  EXPECT_EQ(list.GetRecord(18), nullptr);
  EXPECT_TRUE(list.Shrink());
  EXPECT_EQ(list.GetCapacity(), 18);
  Add(list, Date(2010, 1, 1), false, 50);
  EXPECT_EQ(list.GetCapacity(), 38);
  EXPECT_EQ(list.GetCount(), 19);
  EXPECT_DOUBLE_EQ(Marker(list.GetRecord(18)), 50.0);
}

TEST(RecordList, NextRecordForATime) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 14), false, 1);
  Add(list, Date(2009, 10, 14, 14, 0), true, 2);
  Add(list, Date(2009, 10, 14, 16, 0), true, 3);
  Add(list, Date(2009, 10, 15), false, 4);
  const SYSTEMTIME t = Date(2009, 10, 14, 15, 0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNext(1, &t)), 1.0);  // the day record covers 15:00
  EXPECT_DOUBLE_EQ(Marker(list.GetNext(1, &t)), 3.0);  // not the hour of 14:00
  EXPECT_DOUBLE_EQ(Marker(list.GetMarked()), 3.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNext(1, &t)), 4.0);
  EXPECT_EQ(list.GetNext(1, &t), nullptr);
  EXPECT_DOUBLE_EQ(Marker(list.GetMarked()), 4.0);  // a miss leaves the mark

  EXPECT_DOUBLE_EQ(Marker(list.FindFirstFrom(&t)), 3.0);  // not earlier than t, any kind
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstFrom(nullptr)), 1.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNext(2, nullptr)), 3.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNext(0, nullptr)), 4.0);
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstFrom(nullptr)), 1.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextTimed(1, nullptr)), 2.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextTimed(1, nullptr)), 3.0);
  EXPECT_EQ(list.GetNextTimed(1, nullptr), nullptr);
  list.FindFirstFrom(nullptr);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextTimed(1, &t)), 3.0);
}

TEST(RecordList, FirstDayForADate) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 13), false, 1);
  Add(list, Date(2009, 10, 14, 6, 0), true, 2);
  Add(list, Date(2009, 10, 15), false, 3);
  const SYSTEMTIME t = Date(2009, 10, 14, 12, 30);
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstDay(&t)), 3.0);
  Add(list, Date(2009, 10, 14), false, 4);
  list.SortByDate(true);
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstDay(&t)), 4.0);
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstDay(nullptr)), 1.0);

  // A month-only time finds the first month-only record of that month or later.
  CWeatherRecordList months;
  AddMonth(months, 5, 15.0);
  AddMonth(months, 7, 22.0);
  AddMonth(months, 8, 21.0);
  SYSTEMTIME july = {};
  july.wMonth = 7;
  EXPECT_DOUBLE_EQ(months.FindFirstDay(&july)->TempHigh.Get(0), 22.0);
  july.wMonth = 6;
  EXPECT_DOUBLE_EQ(months.FindFirstDay(&july)->TempHigh.Get(0), 22.0);
  july.wMonth = 9;
  EXPECT_EQ(months.FindFirstDay(&july), nullptr);
}

TEST(RecordList, NextDay) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 14), false, 1);
  Add(list, Date(2009, 10, 14, 6, 0), true, 2);
  Add(list, Date(2009, 10, 15), false, 3);
  Add(list, Date(2009, 10, 17), false, 4);
  EXPECT_DOUBLE_EQ(Marker(list.FindFirstDay(nullptr)), 1.0);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextDay(1, nullptr)), 3.0);
  EXPECT_EQ(list.GetNextDay(1, nullptr), nullptr);  // the 17th is 48 hours or more away
  EXPECT_DOUBLE_EQ(Marker(list.GetMarked()), 3.0);

  const SYSTEMTIME t = Date(2009, 10, 15, 20, 0);
  list.FindFirstDay(nullptr);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextDay(1, &t)), 3.0);  // the 15th covers 20:00
  EXPECT_DOUBLE_EQ(Marker(list.GetNextDay(1, &t)), 4.0);
  list.FindFirstDay(nullptr);
  EXPECT_DOUBLE_EQ(Marker(list.GetNextDay(2, &t)), 4.0);
}

TEST(RecordList, CurrentTimedRecords) {
  CWeatherRecordList list;
  Add(list, Today(0), false, 1);
  EXPECT_FALSE(list.HasCurrentTimedRecord(false));
  EXPECT_FALSE(list.HasCurrentTimedRecord(true));
  SYSTEMTIME past;
  GetSystemTime(&past);
  AddToSystemTime(&past, 0, 0, 0, -1, 0, 0);
  Add(list, past, true, 2);
  EXPECT_TRUE(list.HasCurrentTimedRecord(false));
  EXPECT_FALSE(list.HasCurrentTimedRecord(true));  // earlier than now
  SYSTEMTIME ahead;
  GetSystemTime(&ahead);
  AddToSystemTime(&ahead, 0, 0, 0, 2, 0, 0);
  Add(list, ahead, true, 3);
  EXPECT_TRUE(list.HasCurrentTimedRecord(true));
}

TEST(RecordList, SavingWritesNumbersFromOne) {
  CWeatherRecordList list;
  Add(list, Date(2009, 10, 14), false, 1);
  Add(list, Date(2009, 10, 15), false, 2);
  Add(list, Date(2009, 10, 16), false, 3);
  for (int n = 0; n <= 40; ++n) Store(u"WD", n, Date(2009, 9, 1), false, 100 + n);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"WD5", u"old"));

  list.SaveToRegistry(kKey, u"WD");
  WCHAR name[16];
  for (int n = 1; n <= 3; ++n) {
    swprintf(name, 16, u"WD%03d", n);
    CWeatherRecord r;
    ASSERT_TRUE(r.LoadListValue(nullptr, kKey, n, u"WD"));
    EXPECT_DOUBLE_EQ(r.Temperature.Get(0), n);
  }
  for (int n = 4; n <= 33; ++n) {
    swprintf(name, 16, u"WD%03d", n);
    EXPECT_FALSE(Exists(name)) << n;
  }
  EXPECT_FALSE(Exists(u"WD5"));
  EXPECT_TRUE(Exists(u"WD000"));  // number 0 is never written
  EXPECT_TRUE(Exists(u"WD034"));

  // An empty list deletes numbers 1 to 149.
  Store(u"WD", 149, Date(2009, 9, 1), false, 149);
  Store(u"WD", 150, Date(2009, 9, 1), false, 150);
  CWeatherRecordList empty;
  empty.SaveToRegistry(kKey, u"WD");
  for (int n = 1; n <= 149; ++n) {
    swprintf(name, 16, u"WD%03d", n);
    EXPECT_FALSE(Exists(name)) << n;
  }
  EXPECT_TRUE(Exists(u"WD000"));
  EXPECT_TRUE(Exists(u"WD150"));
}

TEST(RecordList, SavedListLoadsBack) {
  CWeatherRecordList list;
  for (int day = 0; day < 12; ++day) {
    Add(list, Today(day), false, day);
    Add(list, Today(day, 12), true, 100 + day);
  }
  list.SaveToRegistry(kKey, u"WD");
  CWeatherRecordList back;
  back.LoadFromRegistry(kKey, u"WD", false, nullptr);
  list.SortByDate(true);
  EXPECT_EQ(Markers(back), Markers(list));
  EXPECT_EQ(back.GetCount(), 24);
}

TEST(RecordList, DailyFromHourly) {
  // Hours from 11:00 today to 23:00 tomorrow.
  CWeatherRecordList list;
  for (int day = 0; day <= 1; ++day) {
    for (int hour = day == 0 ? 11 : 0; hour <= 23; ++hour) {
      CWeatherRecord r;
      MakeRecord(r, Today(day, hour), true, 10.0 + hour * 0.5 + day * 20);
      r.Icon = hour;
      r.ConditionTextId = 100 + hour;
      r.Humidity = 40 + hour;
      r.PrecipitationChance = hour == 15 ? 90 : 10;
      r.WindSpeed.Set(hour == 13 || hour == 17 ? 40.0 : 10.0, SPEED_KMH);
      r.WindDirection = hour;
      if (hour == 20) r.Rainfall.Set(6.0, DISTANCE_MM);
      if (hour == 12) r.Rainfall.Set(2.0, DISTANCE_MM);
      ASSERT_TRUE(list.AddOrMerge(r, nullptr, false));
    }
  }
  const int hours = list.GetCount();
  EXPECT_TRUE(GenerateDailyFromHourly(list, false, 0.0f));
  ASSERT_EQ(list.GetCount(), hours + 1);

  const CWeatherRecord* day = list.FindFirstDay(nullptr);
  ASSERT_NE(day, nullptr);
  EXPECT_FALSE(day->HasTimeOfDay);
  EXPECT_TRUE(day->FromList);
  const SYSTEMTIME today = Today(0);
  EXPECT_EQ(day->Time.wDay, today.wDay);
  EXPECT_EQ(day->Time.wHour, 0);
  EXPECT_EQ(day->Icon, 11);  // the first hour after 10:00
  EXPECT_EQ(day->ConditionTextId, 111);
  EXPECT_DOUBLE_EQ(day->TempHigh.Get(0), 10.0 + 23 * 0.5);
  EXPECT_DOUBLE_EQ(day->TempLow.Get(0), 10.0 + 11 * 0.5);
  EXPECT_FALSE(day->Temperature.IsValid());
  EXPECT_EQ(day->Humidity, 40 + 23);
  EXPECT_EQ(day->PrecipitationChance, 90);
  EXPECT_DOUBLE_EQ(day->WindSpeed.Get(SPEED_KMH), 40.0);
  EXPECT_EQ(day->WindDirection, 13);  // on a tie the earlier hour stays
  EXPECT_DOUBLE_EQ(day->Rainfall.Convert(DISTANCE_MM), 6.0);
  EXPECT_EQ(list.GetNextDay(1, nullptr), nullptr);  // tomorrow gives no record

  // With a day record present nothing is made unless forced.
  EXPECT_FALSE(GenerateDailyFromHourly(list, false, 0.0f));
  EXPECT_TRUE(GenerateDailyFromHourly(list, true, 0.0f));
  EXPECT_EQ(list.GetCount(), hours + 1);  // merged into the day made before

  CWeatherRecordList empty;
  EXPECT_FALSE(GenerateDailyFromHourly(empty, true, 0.0f));
}

TEST(RecordList, DailyFromHourlyInTheLocationsTime) {
  // Hours from 00:00 today to 12:00 the day after tomorrow, UTC; at +10 hours the location's
  // tomorrow is complete: it runs from 14:00 UTC today to 13:00 UTC tomorrow.
  CWeatherRecordList list;
  for (int hour = 0; hour <= 60; ++hour) {
    SYSTEMTIME t = Today(0);
    AddToSystemTime(&t, 0, 0, 0, hour, 0, 0);
    CWeatherRecord r;
    MakeRecord(r, t, true, hour);
    r.Icon = hour;
    ASSERT_TRUE(list.AddOrMerge(r, nullptr, false));
  }
  EXPECT_TRUE(GenerateDailyFromHourly(list, false, 10.0f));
  std::vector<const CWeatherRecord*> days;
  for (int i = 0; i < list.GetCount(); ++i)
    if (!list.GetRecord(i)->HasTimeOfDay) days.push_back(list.GetRecord(i));
  ASSERT_EQ(days.size(), 2u);
  // The location's today: 00:00-13:00 UTC, first hour after 10:00 local is 01:00 UTC.
  EXPECT_EQ(days[0]->Icon, 1);
  EXPECT_DOUBLE_EQ(days[0]->TempLow.Get(0), 0.0);
  EXPECT_DOUBLE_EQ(days[0]->TempHigh.Get(0), 13.0);
  // Its tomorrow: 14:00 UTC today to 13:00 UTC tomorrow, conditions from 01:00 UTC tomorrow.
  EXPECT_EQ(days[1]->Icon, 25);
  EXPECT_DOUBLE_EQ(days[1]->TempLow.Get(0), 14.0);
  EXPECT_DOUBLE_EQ(days[1]->TempHigh.Get(0), 37.0);
}

TEST(RecordList, DailyFromHourlyCarriesTheLocationsDate) {
  // Hourly records of the local 18 December 2026 from the given hour, and of the whole 19th (so
  // the 18th is finished), stored in UTC. The day made is the location's 18th whatever the UTC
  // date of its first hour after 10:00.
  const SYSTEMTIME now = Date(2026, 12, 18, 0, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  struct Case {
    const char* place;
    float hoursFromUtc;
    int firstHour;  // local
    int conditionsHour;  // local hour whose conditions the day takes
  } cases[] = {
      {"Auckland", 13.0f, 0, 11},          // 11:00 is 22:00 UTC on the 17th
      {"Fiji", 12.0f, 0, 11},              // 23:00 UTC on the 17th
      {"Chatham", 13.75f, 0, 11},          // 21:15 UTC on the 17th
      {"Kiritimati", 14.0f, 0, 11},        // 21:00 UTC on the 17th
      {"Sydney", 11.0f, 0, 11},            // 00:00 UTC on the 18th
      {"London", 0.0f, 0, 11},
      {"Honolulu", -10.0f, 0, 11},         // 21:00 UTC on the 18th
      {"Honolulu, afternoon", -10.0f, 14, 14},  // 00:00 UTC on the 19th
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    CWeatherRecordList list;
    const int offsetMinutes = (int)(c.hoursFromUtc * 60.0f);
    for (int hour = c.firstHour; hour < 48; ++hour) {
      SYSTEMTIME utc = Date(2026, 12, 18);
      AddToSystemTime(&utc, 0, 0, 0, hour, -offsetMinutes, 0);
      CWeatherRecord r;
      MakeRecord(r, utc, true, hour);
      r.Icon = hour;
      ASSERT_TRUE(list.AddOrMerge(r, nullptr, false));
    }
    ASSERT_TRUE(GenerateDailyFromHourly(list, false, c.hoursFromUtc));
    std::vector<const CWeatherRecord*> days;
    for (int i = 0; i < list.GetCount(); ++i)
      if (!list.GetRecord(i)->HasTimeOfDay) days.push_back(list.GetRecord(i));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(nvtext::ToUtf8(timetest::Stamp(days[0]->Time)), "2026/12/18 00:00:00");
    EXPECT_EQ(days[0]->Icon, c.conditionsHour);
    EXPECT_DOUBLE_EQ(days[0]->TempLow.Get(0), c.firstHour);
    EXPECT_DOUBLE_EQ(days[0]->TempHigh.Get(0), 23.0);
  }
}

