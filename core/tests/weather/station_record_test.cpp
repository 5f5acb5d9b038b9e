// The station text of a location's "ICAOStation" values, long and short form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/weather/StationRecord.h"
#include "platform/text/wtext.h"

TEST(StationRecord, ParsesTheStationTexts) {
  struct Case {
    const char16_t* text;
    bool result;
    const char* code;
    const char* second;
    float longitude, latitude, elevation;
    const char* name;
  } cases[] = {
      {u"XXYZ:     |0.250000|51.500000|24.000000|Example Field", true, "XXYZ", "", 0.25f, 51.5f,
       24.0f, "Example Field"},
      {u"XXYZ:12345|1.000000|2.000000|3.000000|Five Digits", true, "XXYZ", "12345", 1.0f, 2.0f,
       3.0f, "Five Digits"},
      // "%5s" of a four-character code leaves a blank in front: read as no second code.
      {u"XXYZ: 1234|1.000000|2.000000|3.000000|Four", true, "XXYZ", "", 1.0f, 2.0f, 3.0f, "Four"},
      {u"XXYZ|10.000000|20.000000|-1000.000000|A Name", true, "XXYZ", "", 10.0f, 20.0f, -1000.0f,
       "A Name"},
      {u"XXYZ:     |0.250000|51.500000|24.000000|", true, "XXYZ", "", 0.25f, 51.5f, 24.0f, ""},
      // Ten characters, nothing after the elevation: no name.
      {u"XXYZ|1|2|3", true, "XXYZ", "", 1.0f, 2.0f, 3.0f, ""},
      // A bad number keeps what was read before it.
      {u"XXYZ|1.5|north|3|Name", true, "XXYZ", "", 1.5f, 0.0f, -1000.0f, ""},
      // The name is everything after the fourth "|", bars included.
      {u"XXYZ|1|2|3|A|B", true, "XXYZ", "", 1.0f, 2.0f, 3.0f, "A|B"},
  };
  for (const Case& c : cases) {
    CStationRecord s;
    EXPECT_EQ(s.Parse(c.text), c.result) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(nvtext::ToUtf8(s.m_Code), c.code) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(nvtext::ToUtf8(s.m_SecondCode), c.second) << nvtext::ToUtf8(c.text);
    EXPECT_FLOAT_EQ(s.m_Longitude, c.longitude) << nvtext::ToUtf8(c.text);
    EXPECT_FLOAT_EQ(s.m_Latitude, c.latitude) << nvtext::ToUtf8(c.text);
    EXPECT_FLOAT_EQ(s.m_Elevation, c.elevation) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(nvtext::ToUtf8(s.m_Name.GetText()), c.name) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(s.m_Distance, STATION_NO_DISTANCE);
  }
}

TEST(StationRecord, RefusesShortTextsAndBadCodes) {
  CStationRecord s;
  s.SetCode(u"KEEP");
  s.m_Name.Set(u"Kept");
  // Too short or none: nothing changes.
  EXPECT_FALSE(s.Parse(u"XXYZ|1|2|"));  // 9 characters
  EXPECT_FALSE(s.Parse(nullptr));
  EXPECT_EQ(nvtext::ToUtf8(s.m_Code), "KEEP");
  EXPECT_EQ(nvtext::ToUtf8(s.m_Name.GetText()), "Kept");

  // A three-letter code written with "%4s" begins with a blank; a "|" in the code is no code.
  for (const char16_t* text : {u" XYZ:     |1.000000|2.000000|3.000000|Name",
                               u"XY|Z|1.000000|2.000000|3.000000|Name",
                               u"|XYZ|1.000000|2.000000|3.000000|Name"}) {
    CStationRecord bad;
    bad.m_Longitude = 7.0f;
    EXPECT_FALSE(bad.Parse(text)) << nvtext::ToUtf8(text);
    EXPECT_EQ(nvtext::ToUtf8(bad.m_Code), "");
    EXPECT_EQ(bad.m_Longitude, 0.0f);
    EXPECT_EQ(bad.m_Elevation, STATION_NO_ELEVATION);
  }
}

TEST(StationRecord, AssignAndCodesCopyWhatFits) {
  CStationRecord a;
  a.Parse(u"XXYZ:12345|1.000000|2.000000|3.000000|Name");
  a.m_Distance = 4.0f;
  a.m_Bearing = 90.0f;
  a.m_Decoded = 1;
  a.m_Failed = 1;
  CStationRecord b;
  b.Assign(a);
  b.Assign(b);
  EXPECT_EQ(nvtext::ToUtf8(b.m_Code), "XXYZ");
  EXPECT_EQ(nvtext::ToUtf8(b.m_SecondCode), "12345");
  EXPECT_EQ(b.m_Distance, 4.0f);
  EXPECT_EQ(b.m_Bearing, 90.0f);
  EXPECT_EQ(b.m_Decoded, 1);
  EXPECT_EQ(b.m_Busy, 0);
  EXPECT_EQ(b.m_Failed, 1);
  EXPECT_EQ(nvtext::ToUtf8(b.m_Name.GetText()), "Name");

  b.SetCode(u"ABCDEFG");
  EXPECT_EQ(nvtext::ToUtf8(b.m_Code), "ABCD");
  b.SetSecondCode(u"1234567");
  EXPECT_EQ(nvtext::ToUtf8(b.m_SecondCode), "12345");
  b.SetCode(nullptr);
  EXPECT_EQ(nvtext::ToUtf8(b.m_Code), "");

  b.Reset();
  EXPECT_TRUE(b.m_Name.IsEmpty());
  EXPECT_EQ(b.m_Decoded, 0);
  EXPECT_EQ(b.m_Distance, STATION_NO_DISTANCE);
}

// A number too large for a float ("4e40") is a bad number, not an infinite position: it would be
// written back as "inf", which no longer reads.
TEST(StationRecord, AnOverflowingNumberIsABadNumber) {
  CStationRecord s;
  EXPECT_TRUE(s.Parse(u"XXYZ|1.5|4e40|3|Name"));
  EXPECT_FLOAT_EQ(s.m_Longitude, 1.5f);
  EXPECT_FLOAT_EQ(s.m_Latitude, 0.0f);
  EXPECT_FLOAT_EQ(s.m_Elevation, STATION_NO_ELEVATION);
  EXPECT_EQ(nvtext::ToUtf8(s.m_Name.GetText()), "");
  CStationRecord t;
  EXPECT_TRUE(t.Parse(u"XXYZ:     |-1e39|2|3|Name"));
  EXPECT_FLOAT_EQ(t.m_Longitude, 0.0f);
  EXPECT_FLOAT_EQ(t.m_Elevation, STATION_NO_ELEVATION);
}

// An elevation no place has (a damaged text) is no elevation: carried into "Temp. here" it made
// thousands of degrees, and past an int's range an undefined cast. The rest of the text still
// reads, and an elevation at the edge of the range is kept.
TEST(StationRecord, AnElevationOutOfRangeIsNotSet) {
  const struct {
    const char16_t* text;
    float elevation;
  } cases[] = {
      {u"EGLL:     |0.45|51.48|1000000|Heathrow", STATION_NO_ELEVATION},
      {u"EGLL:     |0.45|51.48|3e9|Heathrow", STATION_NO_ELEVATION},
      {u"EGLL:     |0.45|51.48|-100001|Heathrow", STATION_NO_ELEVATION},
      {u"EGLL:     |0.45|51.48|100000|Heathrow", 100000.0f},
      {u"EGLL:     |0.45|51.48|-420|Heathrow", -420.0f},
  };
  for (const auto& c : cases) {
    CStationRecord s;
    EXPECT_TRUE(s.Parse(c.text)) << nvtext::ToUtf8(c.text);
    EXPECT_FLOAT_EQ(s.m_Elevation, c.elevation) << nvtext::ToUtf8(c.text);
    EXPECT_FLOAT_EQ(s.m_Latitude, 51.48f);
    EXPECT_EQ(nvtext::ToUtf8(s.m_Name.GetText()), "Heathrow") << nvtext::ToUtf8(c.text);
  }
}

// The station archive's second code is any five characters, a "|" among them. The name is then
// still the text after the elevation, and a station written with such a code reads back the same
// (counted from the text's start, the name took in numbers and grew at each reading).
TEST(StationRecord, ABarInTheSecondCodeIsNoSeparator) {
  for (const char16_t* second : {u"12|| ", u"|||||", u"1|2|3"}) {
    CStationRecord s;
    s.SetCode(u"XXA1");
    s.SetSecondCode(second);
    s.m_Longitude = 1.0f;
    s.m_Latitude = -2.5f;
    s.m_Elevation = 300.0f;
    s.m_Name.Set(u"Station|One");
    SharedString written;
    s.Format(written);
    CStationRecord back;
    ASSERT_TRUE(back.Parse(written.GetText())) << nvtext::ToUtf8(written.GetText());
    EXPECT_EQ(nvtext::ToUtf8(back.m_SecondCode), nvtext::ToUtf8(second));
    EXPECT_FLOAT_EQ(back.m_Latitude, -2.5f);
    EXPECT_FLOAT_EQ(back.m_Elevation, 300.0f);
    EXPECT_EQ(nvtext::ToUtf8(back.m_Name.GetText()), "Station|One");
    SharedString again;
    back.Format(again);
    EXPECT_EQ(nvtext::ToUtf8(again.GetText()), nvtext::ToUtf8(written.GetText()));
  }
}

// The numbers are read without the scanner now; every text must still read as the scanner's
// "%f|%f|%f|%c" reads it: the same values to the bit, the same stop, and the name only after
// a fourth field that starts.
TEST(StationRecord, NumbersReadAsTheScannerReadsThem) {
  const char16_t* const numbers[] = {
      u"0.250000|51.500000|24.000000|Name", u" 1 | 2 | 3 |Name", u"1|2|3|",  u"1|2|3",
      u"1|2|3| ",  u"1|2|3|\u00A0",         u"-0|+5.|.5|N",     u"1e3|2E-2|3e|N",
      u"1|2|x|N",  u"1||3|N",                u"|1|2|3",          u"          ",
      u"|||||",    u"1.5e39|2|3|N",          u"1|2|3.4028236e38|N", u"16777217|0.1|31.5|N",
      u"1,5|2|3|N", u"1|2|3||",              u"\t1|\n2|\r3|N"};
  CStationRecord defaults;
  ASSERT_TRUE(defaults.Parse(u"XXYZ|no numbers"));
  for (const char16_t* n : numbers) {
    const std::u16string text = u"XXYZ|" + std::u16string(n);
    SCOPED_TRACE(nvtext::ToUtf8(text.c_str()));
    float values[3] = {0.0f, 0.0f, 0.0f};
    WCHAR first = 0;
    int read = swscanf(n, u"%f|%f|%f|%c", &values[0], &values[1], &values[2], &first);
    for (int i = 0; i < 3 && i < read; ++i) {
      if (!std::isfinite(values[i])) {
        read = i;
        break;
      }
    }
    const float expected[3] = {read >= 1 ? values[0] : defaults.m_Longitude,
                               read >= 2 ? values[1] : defaults.m_Latitude,
                               read >= 3 ? values[2] : defaults.m_Elevation};
    CStationRecord s;
    ASSERT_TRUE(s.Parse(text.c_str()));
    EXPECT_EQ(std::memcmp(&s.m_Longitude, &expected[0], sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&s.m_Latitude, &expected[1], sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&s.m_Elevation, &expected[2], sizeof(float)), 0);
    EXPECT_EQ(s.m_Name.GetText()[0] != 0, read >= 4);
  }
}
