// Weather records in the device's registry: the station/current values with their TAF texts,
// the list values, and the legacy value names without leading zeros.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "core/weather/WeatherRecord.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

const WCHAR kKey[] = NV_REGISTRY_KEY u"\\Testville";

const char16_t kCurrentExample[] =
    u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 | 18.520000 | 4 | "
    u"10.000000 | 101300.000000 | 0.000000 | 7.000000 | |";

const char16_t kListDay[] =
    u"2009/10/14|18.000000 |9.000000 | | |5 | -1 | 40 | 3 | -1 | -9999 | 71 | 18.520000 | 4 | "
    u"10.000000 | 101300.000000 |  |";

void Put(LPCWSTR name, LPCWSTR text) {
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kKey, name, text));
}

bool Exists(LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, kKey, name, &text);
}

std::u16string Get(LPCWSTR name) {
  std::u16string text;
  if (!RegReadString(HKEY_CURRENT_USER, kKey, name, &text)) return u"<missing>";
  return text;
}

}  // namespace

TEST(RecordRegistry, CurrentRecordSavesAndLoads) {
  CWeatherRecord r;
  r.ParseCurrentText(kCurrentExample);
  r.Valid = true;
  // The key does not exist yet: the save creates it.
  EXPECT_TRUE(r.Save(kKey, WEATHER_RECORD_CURRENT));
  EXPECT_EQ(Get(u"MDC"), kCurrentExample);

  CWeatherRecord back;
  EXPECT_TRUE(back.Load(kKey, WEATHER_RECORD_CURRENT));
  EXPECT_TRUE(back.Valid);
  EXPECT_FALSE(back.FromList);
  EXPECT_EQ(back.Humidity, 71);
  EXPECT_EQ(back.FormatCurrentText(), kCurrentExample);

  // A record that is not valid deletes the value; loading then fails with a cleared record.
  back.Valid = false;
  EXPECT_TRUE(back.Save(kKey, WEATHER_RECORD_CURRENT));
  EXPECT_FALSE(Exists(u"MDC"));
  EXPECT_FALSE(back.Load(kKey, WEATHER_RECORD_CURRENT));
  EXPECT_FALSE(back.Valid);
  EXPECT_EQ(back.Humidity, -9999);
}

TEST(RecordRegistry, StationRecordsWithTafTexts) {
  CWeatherRecord r;
  r.ParseCurrentText(kCurrentExample);
  r.SetRawReport(u"TAF EGLL 141100Z 1412/1518 24010KT 9999 SCT030");
  r.Valid = true;
  r.Save(kKey, 5);
  EXPECT_EQ(Get(u"MD005"), kCurrentExample);
  EXPECT_EQ(Get(u"TD005"), u"TAF EGLL 141100Z 1412/1518 24010KT 9999 SCT030");

  CWeatherRecord back;
  ASSERT_TRUE(back.Load(kKey, 5));
  ASSERT_NE(back.TafText, nullptr);
  EXPECT_EQ(std::u16string(back.TafText), u"TAF EGLL 141100Z 1412/1518 24010KT 9999 SCT030");

  // A valid station record without a TAF text leaves the stored one alone.
  r.SetRawReport(nullptr);
  r.Save(kKey, 5);
  EXPECT_TRUE(Exists(u"TD005"));

  // Without a TD value the loaded record has no TAF text.
  Put(u"MD006", kCurrentExample);
  ASSERT_TRUE(back.Load(kKey, 6));
  EXPECT_EQ(back.TafText, nullptr);
}

TEST(RecordRegistry, LegacyStationNames) {
  Put(u"MD5", kCurrentExample);
  Put(u"TD5", u"TAF OLD");
  CWeatherRecord r;
  ASSERT_TRUE(r.Load(kKey, 5));
  EXPECT_EQ(r.Icon, 3);
  EXPECT_EQ(std::u16string(r.TafText), u"TAF OLD");

  // Saving an invalid record deletes the current and the legacy names.
  Put(u"MD005", kCurrentExample);
  Put(u"TD005", u"TAF NEW");
  r.Valid = false;
  r.Save(kKey, 5);
  for (LPCWSTR name : {u"MD005", u"TD005", u"MD5", u"TD5"}) EXPECT_FALSE(Exists(name));

  // Above 99 the legacy name is the current one and nothing else is touched.
  Put(u"MD120", kCurrentExample);
  Put(u"MD12", kCurrentExample);
  r.ParseCurrentText(kCurrentExample);
  r.Valid = true;
  r.Save(kKey, 120);
  EXPECT_TRUE(Exists(u"MD120"));
  EXPECT_TRUE(Exists(u"MD12"));
}

TEST(RecordRegistry, StationZeroFallsBackToTheFirstListValue) {
  Put(u"WD000", kListDay);
  CWeatherRecord r;
  EXPECT_TRUE(r.Load(kKey, 0));
  EXPECT_TRUE(r.FromList);
  EXPECT_TRUE(r.Valid);
  EXPECT_DOUBLE_EQ(r.TempHigh.Get(0), 18.0);
  // Other stations and the current record do not fall back.
  EXPECT_FALSE(r.Load(kKey, 1));
  EXPECT_FALSE(r.Load(kKey, WEATHER_RECORD_CURRENT));
  EXPECT_FALSE(r.Valid);
}

TEST(RecordRegistry, ListValues) {
  Put(u"WD003", kListDay);
  Put(u"WD4", kListDay);  // legacy name
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);

  CWeatherRecord r;
  EXPECT_TRUE(r.LoadListValue(nullptr, kKey, 3, u"WD"));
  EXPECT_TRUE(r.FromList);
  EXPECT_TRUE(r.Valid);
  EXPECT_TRUE(r.LoadListValue(key, nullptr, 4, u"WD"));
  EXPECT_EQ(r.ConditionTextId, 5);

  // A missing value leaves the record as it was.
  r.Icon = 42;
  EXPECT_FALSE(r.LoadListValue(key, kKey, 5, u"WD"));
  EXPECT_EQ(r.Icon, 42);
  EXPECT_FALSE(r.LoadListValue(nullptr, kKey, 3, u"HD"));
  RegCloseKey(key);

  // A value that is there but not plausible reads as not valid.
  Put(u"HD001", u"2009/10/14| | | | |5 |");
  EXPECT_FALSE(r.LoadListValue(nullptr, kKey, 1, u"HD"));
  EXPECT_FALSE(r.Valid);
  EXPECT_TRUE(r.FromList);
  EXPECT_EQ(r.ConditionTextId, 5);

  // A value of another type counts as missing.
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, u"HD002", 7));
  EXPECT_FALSE(r.LoadListValue(nullptr, kKey, 2, u"HD"));
}

TEST(RecordRegistry, SavingListValues) {
  CWeatherRecord r;
  r.ParseListText(kListDay);
  r.Valid = true;
  Put(u"WD7", kListDay);
  EXPECT_FALSE(r.SaveListValue(kKey, 0, u"WD"));
  EXPECT_FALSE(Exists(u"WD000"));
  EXPECT_TRUE(r.SaveListValue(kKey, 7, u"WD"));
  EXPECT_EQ(Get(u"WD007"), kListDay);
  EXPECT_FALSE(Exists(u"WD7"));

  // A record that is not valid deletes its value.
  r.Valid = false;
  EXPECT_TRUE(r.SaveListValue(kKey, 7, u"WD"));
  EXPECT_FALSE(Exists(u"WD007"));

  // Into a key that does not exist yet.
  r.Valid = true;
  EXPECT_TRUE(r.SaveListValue(NV_REGISTRY_KEY u"\\Elsewhere", 101, u"HD"));
  std::u16string text;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Elsewhere", u"HD101", &text));
  EXPECT_EQ(text, kListDay);
}
