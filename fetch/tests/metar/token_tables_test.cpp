// The aviation-report token tables: the lookups of single groups and the scans over report
// parts that choose a report's condition.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/metar/MetarTokenTables.h"
#include "platform/text/wtext.h"

namespace {

// The results of one lookup or scan. The starting values show what a call wrote: the failed cloud
// cases expect row -1, which differs from the -2 here, so the lookup itself must set it.
struct Found {
  bool ok = false;
  std::string token;
  int icon = -1, text = -1, severity = -99, height = -1, row = -2;
  int thunder = -1;
};

// `thunder` goes in as 9, neither of the expected values 0 and 1, so a lookup that leaves it alone
// can be told from one that clears it.
Found Phenomenon(const char16_t* text, bool windy) {
  Found f;
  WCHAR token[1024] = u"";
  BYTE thunder = 9;
  f.ok = LookupWeatherPhenomenon(text, windy, token, 1024, &f.icon, &f.text, &thunder, &f.severity);
  f.thunder = thunder;
  f.token = nvtext::ToUtf8(token);
  return f;
}

Found Obscuration(const char16_t* text, bool windy) {
  Found f;
  WCHAR token[1024] = u"";
  BYTE thunder = 9;
  f.ok = LookupObscurationGroup(text, windy, token, 1024, &f.icon, &f.text, &thunder, &f.severity);
  f.thunder = thunder;
  f.token = nvtext::ToUtf8(token);
  return f;
}

// Cloud groups have a height and a table row instead of thunder and severity, which keep their
// starting values here.
Found Cloud(const char16_t* text, bool windy) {
  Found f;
  WCHAR token[1024] = u"";
  f.ok = LookupCloudCover(text, windy, token, 1024, &f.icon, &f.text, &f.height, &f.row);
  f.token = nvtext::ToUtf8(token);
  return f;
}

// Scans from the start of the text with the windy flag off. The position the scan may move is not
// looked at afterwards.
Found ScanWeather(const char16_t* text) {
  Found f;
  WCHAR token[1024] = u"";
  int position = 0;
  BYTE thunder = 9;
  f.ok = ScanWeatherGroups(text, &position, false, token, 1024, &f.icon, &f.text, &thunder,
                           &f.severity);
  f.thunder = thunder;
  f.token = nvtext::ToUtf8(token);
  return f;
}

// `most` asks for the greatest cover instead of the first layer: "SCT030 BKN045 OVC100" gives OVC
// at 10000 feet with it and SCT at 3000 without. `row` is not filled.
Found ScanCloud(const char16_t* text, bool most) {
  Found f;
  WCHAR token[1024] = u"";
  int position = 0;
  f.ok = ScanCloudGroups(text, &position, false, &f.height, token, 1024, &f.icon, &f.text, most);
  f.token = nvtext::ToUtf8(token);
  return f;
}

}  // namespace

// The sign of a group is left out of its token but moves the severity by one: -RA is 9, RA 10 and
// +RA 11. Wind changes the text and icon of RA and leaves its severity at 10.
TEST(MetarTokenTables, LooksUpWeatherAndObscurationGroups) {
  struct Case {
    const char16_t* text;
    bool windy, obscuration;
    const char* token;
    int text_id, icon, severity, thunder;
  } cases[] = {
      {u"RA", false, false, "RA", 32018, 12, 10, 0},
      {u"-RA", false, false, "RA", 32013, 11, 9, 0},
      {u"+RA", false, false, "RA", 32137, 12, 11, 0},
      {u"RA", true, false, "RA", 32047, 1, 10, 0},
      {u"+RA", true, false, "RA", 32047, 1, 11, 0},
      {u"RASN", false, false, "RASN", 32031, 5, 10, 0},
      {u"TSRA", false, false, "TSRA", 32053, 3, 18, 1},
      {u"+TSRA", false, false, "TSRA", 33101, 3, 19, 1},
      {u"TS", false, false, "TS", 32053, 3, 20, 1},
      {u"+FC", false, false, "FC", 33103, 3, 31, 1},
      {u"-DZ", false, false, "DZ", 32991, 9, 3, 0},
      {u"SHRA", false, false, "SHRA", 32014, 12, 10, 0},
      {u"FG", false, true, "FG", 33003, 20, 0, 0},
      {u"+FG", true, true, "FG", 33003, 20, 1, 0},
      {u"BLSN", true, true, "BLSN", 32090, 43, 0, 0},
      {u"VCFG", false, true, "VCFG", 32992, 20, 0, 0},
  };
  for (const Case& c : cases) {
    // The two kinds of group have separate lookups, so each case says which one it is for.
    Found f = c.obscuration ? Obscuration(c.text, c.windy) : Phenomenon(c.text, c.windy);
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.token, c.token);
    EXPECT_EQ(f.text, c.text_id);
    EXPECT_EQ(f.icon, c.icon);
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.thunder, c.thunder);
  }
  // Nothing found: the results stay as they were.
  Found none = Phenomenon(u"BR", false);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.icon, -1);
  // 9 is the value the helper passed in, so a failed lookup does not even clear the thunder flag.
  // The weather scan differs: it gives 0 when it finds nothing.
  EXPECT_EQ(none.thunder, 9);
  // A null text counts as nothing found.
  EXPECT_FALSE(Obscuration(nullptr, false).ok);
  EXPECT_FALSE(Phenomenon(nullptr, false).ok);
}

// The digits are hundreds of feet, so OVC008 is 800. For SCT21474837 the product 2147483700 is
// above INT_MAX (2147483647) and the height stops there. 4294967310 does not fit 32 bits, where it
// would wrap to 14 and pass for 1400 feet, so that group must fail. CAVOK and SKC have no digits
// and still give a height.
TEST(MetarTokenTables, LooksUpCloudCover) {
  struct Case {
    const char16_t* text;
    bool windy, ok;
    const char* token;
    int text_id, icon, height, row;
  } cases[] = {
      {u"OVC008", false, true, "OVC", 32001, 26, 800, 9},
      {u"OVC008", true, true, "OVC", 32033, 23, 800, 9},
      {u"CAVOK", false, true, "CAVOK", 32011, 32, 5000, 0},
      {u"SKC", false, true, "SKC", 32011, 32, 3048, 5},
      {u"FEW030", false, true, "FEW", 32023, 34, 3000, 6},
      {u"BKN014CB", false, true, "BKN", 32003, 28, 1400, 8},
      {u"SCT21474837", false, true, "SCT", 32004, 30, INT_MAX,
       7},  // the height in feet cannot overflow
      {u"BKN4294967310", false, false, "", -1, -1, -1, -1},  // not 1400 feet wrapped
      {u"FEW///", false, false, "", -1, -1, -1, -1},
      {u"VV002", false, false, "", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    Found f = Cloud(c.text, c.windy);
    EXPECT_EQ(f.ok, c.ok);
    EXPECT_EQ(f.token, c.token);
    EXPECT_EQ(f.text, c.text_id);
    EXPECT_EQ(f.icon, c.icon);
    EXPECT_EQ(f.height, c.height);
    // A failed lookup gives -1, not the helper's -2, so callers can rely on the row being set
    // either way.
    EXPECT_EQ(f.row, c.row);
  }
  Found none = Cloud(nullptr, false);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.row, -1);
}

// Change words and RMK end the scan even when more cover follows: "BKN020 TEMPO OVC008" stays BKN
// at 2000 feet, and after a leading PROB30 nothing is found.
TEST(MetarTokenTables, ScansReportPartsForTheirCondition) {
  struct Case {
    const char16_t* text;
    bool cloud, most, ok;
    const char* token;
    int height;
  } cases[] = {
      {u"SCT030 BKN045 OVC100 12/08 Q1012 ", true, true, true, "OVC", 10000},
      {u"SCT030 BKN045 OVC100 12/08 Q1012 ", true, false, true, "SCT", 3000},
      // Groups at the end of the text count as well.
      {u"SCT030 BKN045 OVC100", true, true, true, "OVC", 10000},
      // Equal cover: the first (lowest) layer.
      {u"BKN010 BKN020 ", true, true, true, "BKN", 1000},
      {u"BKN020 TEMPO OVC008 ", true, true, true, "BKN", 2000},
      {u"FEW020 RMK OVC008 ", true, true, true, "FEW", 2000},
      {u"PROB30 OVC008 ", true, true, false, "", -1},
      {u"141650Z 24012KT 9999 ", true, true, false, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    Found f = ScanCloud(c.text, c.most);
    EXPECT_EQ(f.ok, c.ok);
    EXPECT_EQ(f.token, c.token);
    EXPECT_EQ(f.height, c.height);
  }
}

// The first matching group decides, not the most severe: "BR -RA" gives BR with severity 0, though
// -RA alone has 9. The token can be shorter than the group, as SN for -SHSN and TS for VCTS.
TEST(MetarTokenTables, ScansWeatherOnlyInWholePresentWeatherGroups) {
  struct Case {
    const char16_t* text;
    bool ok;
    const char* token;
    int text_id, severity, thunder;
  } cases[] = {
      {u"141650Z 24012KT 9999 +TSRA BKN020CB ", true, "TSRA", 33101, 19, 1},
      {u"141650Z 3000 -SHSN BKN010 ", true, "SN", 32098, 9, 0},
      {u"141650Z 0400 FZFG ", true, "FG", 33003, 0, 0},
      {u"141650Z 9999 BR -RA ", true, "BR", 32992, 0, 0},
      {u"141650Z 6000 VCTS ", true, "TS", 32053, 20, 1},
      // Recent weather is not present weather.
      {u"141650Z 9999 FEW030 RERA ", false, "", -1, 0, 0},
      {u"141650Z 9999 FEW030 RETS ", false, "", -1, 0, 0},
      // Change words stop the scan; as two-letter words only when they stand alone.
      {u"141650Z 9999 NSW ", false, "", -1, 0, 0},
      {u"141650Z 9999 RMK RAB15 ", false, "", -1, 0, 0},
      {u"141650Z 9999 FM1500 RA ", false, "", -1, 0, 0},
      {u"141650Z 9999 TEMPO RA ", false, "", -1, 0, 0},
      // Codes inside groups that are no weather groups are not weather.
      {u"141650Z AUTO 9999 NCD SNOCLO ", false, "", -1, 0, 0},
      {u"141650Z 9999 NOSIG ", false, "", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    Found f = ScanWeather(c.text);
    EXPECT_EQ(f.ok, c.ok);
    EXPECT_EQ(f.token, c.token);
    EXPECT_EQ(f.text, c.text_id);
    // Where nothing is found the cases expect severity 0 and thunder 0, while the helper starts
    // them at -99 and 9: the scan resets both itself.
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.thunder, c.thunder);
  }
  EXPECT_FALSE(ScanWeather(nullptr).ok);
}

// In these rows `severity` holds the class of the change, not a strength of weather. FM151200 has
// its time in the same group, so the lookup must know it by its leading letters.
TEST(MetarTokenTables, ChangeGroupTableGivesKindAndClass) {
  const MetarTokenRow* row = LookupChangeGroup(u"PROB30");
  // An ASSERT, since the lookup gives null for a group that is no change group and the row is read
  // next.
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->textId[0], 8);
  EXPECT_EQ(row->severity, METAR_CHANGE_CLASS_PROBABILITY);
  row = LookupChangeGroup(u"FM151200");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->severity, METAR_CHANGE_CLASS_TIME);
  EXPECT_EQ(LookupChangeGroup(u"SCT020"), nullptr);
}
