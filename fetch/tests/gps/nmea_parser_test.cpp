// The NMEA sentences a GPS receiver sends: which are accepted, which give a position, the
// checksum rule, the fields the kinds keep, and the date a fix gets.
#include <gtest/gtest.h>

#include <string>

#include "fetch/gps/NMEAParser.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/pseudo_terminal.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

using nvtest::NmeaSentence;

// Runs one line through the parser the way a receiver's line goes: SetLine first, then Parse,
// whose verdict is returned. The converted text is a local that outlives the Parse call, so the
// pointer given to SetLine is good for as long as the parse needs it. Values are read afterwards
// from the parser's sentence members, which is why the tests keep the parser and not the line.
bool Feed(CNMEAParser* parser, const std::string& line) {
  const std::u16string text = nvtext::FromUtf8(line);
  parser->SetLine(text.c_str());
  return parser->Parse();
}

// The day of the week and the milliseconds stay 0.
SYSTEMTIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  return t;
}

// Fixed-width text lets a whole time be compared in one EXPECT_EQ and read in the failure message.
// Milliseconds and the day of the week are left out, so they never decide a comparison.
std::string Text(const SYSTEMTIME& t) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute, t.wSecond);
  return buffer;
}

// Only the body of a sentence: NmeaSentence makes the full line from it, and the case without a
// checksum adds the "$" and the CR LF by hand.
const std::string kGga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

TEST(NmeaParser, AGgaFixGivesDegreesNorthAndWestPositive) {
  CNMEAParser parser;
  ASSERT_TRUE(Feed(&parser, NmeaSentence(kGga)));
  ASSERT_TRUE(parser.m_GGA.HasPosition());
  // The last two digits before the point begin the minutes: 4807.038 is 48 degrees and 7.038
  // minutes, 48 + 7.038 / 60 = 48.1173. East comes out negative: 01131.000 is 11 + 31 / 60, so
  // -11.51666..., and the tolerance covers the digits cut from the expected value.
  EXPECT_NEAR(parser.m_GGA.Position().Latitude(), 48.1173, 1e-6);
  EXPECT_NEAR(parser.m_GGA.Position().Longitude(), -11.516666, 1e-6);
  EXPECT_NEAR(parser.m_GGA.m_Altitude, 545.4, 1e-9);
  EXPECT_EQ(parser.m_GGA.m_FixQuality, 1);
  EXPECT_EQ(parser.m_GGA.m_Satellites, 8);
  // South and West turn the signs round.
  ASSERT_TRUE(
      Feed(&parser, NmeaSentence("GPGGA,123520,3352.200,S,15112.600,W,1,08,0.9,5.0,M,,M,,")));
  // 33 + 52.2 / 60 = 33.87 and 151 + 12.6 / 60 = 151.21. The same parser is used again, so this
  // also shows a later sentence replacing the earlier position.
  EXPECT_NEAR(parser.m_GGA.Position().Latitude(), -33.87, 1e-6);
  EXPECT_NEAR(parser.m_GGA.Position().Longitude(), 151.21, 1e-6);
}

// A count beyond an int reads as none, where "%d" wrapped 4294967304 satellites into 8.
TEST(NmeaParser, CountsBeyondAnIntReadAsNone) {
  CNMEAParser parser;
  ASSERT_TRUE(Feed(&parser, NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1,4294967304,0.9,"
                                         "545.4,M,46.9,M,,")));
  // 4294967304 is 2^32 + 8. The count alone is dropped: the sentence is still accepted and its
  // quality still read.
  EXPECT_EQ(parser.m_GGA.m_Satellites, 0);
  EXPECT_EQ(parser.m_GGA.m_FixQuality, 1);
  // A count that only begins with a number is none too, where "%d" took "1x" for a fix.
  ASSERT_TRUE(Feed(&parser, NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,1x,0x8,0.9,"
                                         "545.4,M,46.9,M,,")));
  EXPECT_EQ(parser.m_GGA.m_FixQuality, 0);
  EXPECT_EQ(parser.m_GGA.m_Satellites, 0);
}

// Acceptance and position are separate answers: a well-formed sentence of quality 0 or status V is
// accepted and yet gives no position. The checksum rule differs by kind, as a GGA line may come
// without one and an RMC line may not.
TEST(NmeaParser, WhichLinesAreAcceptedAndWhichGiveAPosition) {
  struct Case {
    const char* what;
    std::string line;
    // What Parse returns for the line.
    bool accepted;
    bool position;  // of the kind the line names
  } cases[] = {
      {"GGA with a checksum", NmeaSentence(kGga), true, true},
      {"GGA without a checksum", "$" + kGga + "\r\n", true, true},
      {"another talker",
       NmeaSentence("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), true, true},
      {"GGA of quality 0", NmeaSentence("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"), true,
       false},
      {"GGA without a position", NmeaSentence("GPGGA,123519,,,,,0,00,,,M,,M,,"), true, false},
      {"RMC, status A",
       NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A"), true,
       true},
      {"RMC, status V",
       NmeaSentence("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N"), true,
       false},
      {"RMC of the older layout",
       NmeaSentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), true,
       true},
      {"RMC without a checksum",
       "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A\r\n", false, false},
      {"GLL", NmeaSentence("GPGLL,4916.45,N,12311.12,W,225444,A"), true, true},
      {"BWC", NmeaSentence("GPBWC,225444,4917.24,N,12309.57,W,051.9,T,031.6,M,001.3,N,004"), true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new parser for each case, so that no position is left over from the case before.
    CNMEAParser parser;
    EXPECT_EQ(Feed(&parser, c.line), c.accepted);
    // Character 0 is the "$" and 1 and 2 are the talker, so characters 3 to 5 name the kind: "GGA"
    // for both $GPGGA and $GNGGA.
    const std::u16string address = nvtext::FromUtf8(c.line.substr(3, 3));
    CNMEASentence* kinds[] = {&parser.m_GGA, &parser.m_GLL, &parser.m_RMC, &parser.m_BEC,
                              &parser.m_BWC, &parser.m_BWR, &parser.m_GXA, &parser.m_TRF};
    // Only the kind the line names is checked, through the base class they share. For a refused
    // line it must still have no position.
    for (CNMEASentence* kind : kinds) {
      if (kind->Mnemonic() == address) {
        EXPECT_EQ(kind->HasPosition(), c.position);
      }
    }
  }
}

TEST(NmeaParser, BadLinesAreIgnoredAndKeepTheEarlierValues) {
  CNMEAParser parser;
  ASSERT_TRUE(Feed(&parser, NmeaSentence(kGga)));
  std::string wrongSum = NmeaSentence("GPGGA,123600,5130.000,N,00007.800,W,1,08,0.9,20.0,M,,M,,");
  // The line ends in two checksum digits, CR and LF, so size() - 3 is the last digit. A '0'
  // becomes '1' and anything else becomes '0', which makes the sum wrong whatever it was.
  wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
  const std::string lines[] = {
      wrongSum,
      "$GPGGA,123600,5130.000,N,00007.800,W,1,08,0.9,20.0,M,,M,,*ZZ\r\n",   // no hexadecimal digits
      "GPGGA,123600,5130.000,N,00007.800,W,1,08,0.9,20.0,M,,M,,\r\n",       // no "$"
      "$GPGGA,123600,5130.000,N,00007.800,W,1,08,0.9,20.0,M,,M,,",          // no CR LF
      NmeaSentence("PGRME,15.0,M,45.0,M,25.0,M"),                           // proprietary
      NmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00"),  // another kind
      "\r\n",
  };
  for (const std::string& line : lines) EXPECT_FALSE(Feed(&parser, line)) << line;
  // The refused GGA lines hold 5130.000, which is 51.5 degrees, so a single one taken by mistake
  // would show here.
  EXPECT_NEAR(parser.m_GGA.Position().Latitude(), 48.1173, 1e-6);
}

TEST(NmeaParser, AResetKindDoesNotBringItsPositionBack) {
  CNMEAParser parser;
  ASSERT_TRUE(
      Feed(&parser, NmeaSentence("GPBWC,225444,4917.24,N,12309.57,W,051.9,T,031.6,M,001.3,N,004")));
  ASSERT_TRUE(parser.m_BWC.HasPosition());
  parser.m_BWC.Reset();
  ASSERT_TRUE(Feed(&parser, NmeaSentence("GPGLL,4916.45,N,12311.12,W,225444,A")));
  // Parsing a sentence of another kind must not fill the reset one again from its earlier line.
  EXPECT_FALSE(parser.m_BWC.HasPosition());
  // A reset kind still parses.
  ASSERT_TRUE(
      Feed(&parser, NmeaSentence("GPBWC,225445,4917.24,N,12309.57,W,051.9,T,031.6,M,001.3,N,004")));
  EXPECT_TRUE(parser.m_BWC.HasPosition());
}

// A GGA sentence has a time of day but no date, so the date must come from elsewhere: the device
// clock, or an RMC parsed earlier by the same parser. The day chosen is the one that puts the fix
// closest to that reference. With the clock at 23:59:50 on 31 December, 000005 on the same date
// would be almost a day back, while on 1 January it is 15 seconds ahead, so the year changes too.
TEST(NmeaParser, AFixTakesTheDateNearestItsTime) {
  struct Case {
    const char* what;
    SYSTEMTIME clock;
    const char* rmc;  // an RMC before the fix, or none
    const char* ggaTime;
    const char* expected;
  } cases[] = {
      {"same day", Utc(2026, 12, 14, 12, 0, 0), nullptr, "123519", "2026-12-14 12:35:19"},
      {"the fix just after midnight, the clock just before", Utc(2026, 12, 31, 23, 59, 50), nullptr,
       "000005", "2027-01-01 00:00:05"},
      {"the fix just before midnight, the clock just after", Utc(2027, 1, 1, 0, 0, 10), nullptr,
       "235955", "2026-12-31 23:59:55"},
      {"the receiver's own date wins over a wrong clock", Utc(2020, 5, 5, 8, 0, 0),
       "GPRMC,235959,A,4807.038,N,01131.000,E,0.0,0.0,141226,,", "000001", "2026-12-15 00:00:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetSystemTime(&c.clock));
    CNMEAParser parser;
    // The RMC must go first and into the same parser. Its 14 December 23:59:59 makes 000001 the
    // 15th, two seconds later, and the clock's year 2020 plays no part.
    if (c.rmc) {
      ASSERT_TRUE(Feed(&parser, NmeaSentence(c.rmc)));
    }
    ASSERT_TRUE(Feed(&parser, NmeaSentence(std::string("GPGGA,") + c.ggaTime +
                                           ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")));
    EXPECT_EQ(Text(parser.m_GGA.FixTime()), c.expected);
  }
  // An RMC fix carries its own date.
  CNMEAParser parser;
  ASSERT_TRUE(Feed(&parser,
                   NmeaSentence("GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E")));
  // The date field is day, month, year: 130998 is 13 September 1998, whereas a year of 26
  // elsewhere in these tests gives 2026.
  EXPECT_EQ(Text(parser.m_RMC.FixTime()), "1998-09-13 08:18:36");
}

// A position out of range costs only the position: the sentence itself is still accepted. The
// limits are inclusive, so 9000.000 is taken, and 9000.001, which is 90 degrees and 0.001 minutes,
// is not.
TEST(NmeaParser, DegreesOutsideTheirRangesGiveNoPosition) {
  struct Case {
    const char* latitude;
    const char* longitude;
    bool position;
  } cases[] = {
      {"9000.000", "18000.000", true},  // the poles and the date line
      {"0000.000", "00000.000", true},
      {"8959.999", "17959.999", true},
      {"9959.999", "99999.999", false},  // 99 degrees North, 999 East
      {"9000.001", "00000.000", false},  // a little past the pole
      {"0000.000", "18000.001", false},
      {"4860.000", "01131.000", false},  // minutes of 60
      {"4807.038", "01199.000", false},
      {"-4807.03", "01131.000", false},  // signs belong to the hemisphere fields
      {"4807.038", "-1131.00", false},
      {"48-7.038", "01131.000", false},  // negative minutes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
    CNMEAParser parser;
    ASSERT_TRUE(Feed(&parser, NmeaSentence(std::string("GPGGA,123519,") + c.latitude + ",N," +
                                           c.longitude + ",E,1,08,0.9,545.4,M,46.9,M,,")));
    EXPECT_EQ(parser.m_GGA.HasPosition(), c.position);
    // The same digits with the opposite hemispheres and in another kind, so the limits are seen to
    // hold for both signs. Each kind keeps its own position, so the GGA result above can't answer
    // for this one.
    ASSERT_TRUE(Feed(&parser, NmeaSentence(std::string("GPRMC,123519,A,") + c.latitude + ",S," +
                                           c.longitude + ",W,0.0,0.0,141226,,")));
    EXPECT_EQ(parser.m_RMC.HasPosition(), c.position);
  }
}

// Hours end at 23, minutes and seconds at 59, and a field that is too short or has a character
// other than a digit is refused. Dates follow the calendar: 290224 is real because 2024 is a leap
// year, 290226 is not. An empty date still counts as real, but a partial one such as 1412 does
// not.
TEST(NmeaParser, OnlyARealTimeAndDateMakeARealFixTime) {
  const SYSTEMTIME clock = Utc(2026, 12, 14, 12, 0, 0);
  struct Case {
    const char* time;
    const char* date;  // RMC's; nullptr for a GGA line
    bool real;
  } cases[] = {
      {"123519", nullptr, true},   {"235959", nullptr, true},   {"256199", nullptr, false},
      {"240000", nullptr, false},  {"126000", nullptr, false},  {"123560", nullptr, false},
      {"12:519", nullptr, false},  {"1235", nullptr, false},    {"123519", "290224", true},
      {"123519", "310226", false}, {"123519", "290226", false}, {"123519", "001226", false},
      {"123519", "141326", false}, {"123519", "", true},        {"123519", "1412", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " " + (c.date ? c.date : "GGA"));
    // Set again for each case, because the fallback time expected below is read from this clock.
    ASSERT_TRUE(SetSystemTime(&clock));
    CNMEAParser parser;
    if (c.date) {
      ASSERT_TRUE(
          Feed(&parser, NmeaSentence(std::string("GPRMC,") + c.time +
                                     ",A,4807.038,N,01131.000,E,0.0,0.0," + c.date + ",,")));
      EXPECT_EQ(parser.m_RMC.FixTimeIsReal(), c.real);
      // A fix time that is not real is the device's, never a date of 1601.
      if (!c.real) {
        EXPECT_EQ(parser.m_RMC.FixTime().wYear, 2026);
      }
    } else {
      ASSERT_TRUE(Feed(&parser, NmeaSentence(std::string("GPGGA,") + c.time +
                                             ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")));
      EXPECT_EQ(parser.m_GGA.FixTimeIsReal(), c.real);
      if (!c.real) {
        // The whole time is the clock's, not the clock's date joined to the sentence's time of
        // day.
        EXPECT_EQ(Text(parser.m_GGA.FixTime()), "2026-12-14 12:00:00");
      }
    }
  }
}

}  // namespace
