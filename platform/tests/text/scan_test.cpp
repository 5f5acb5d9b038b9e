#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text/wtext.h"

// Numeric conversions agree with the C library's sscanf on ordinary decimal, octal and
// hexadecimal input (results, values and characters consumed). Not compared: hexadecimal
// floats, which are not numbers here, and a width that cuts a number inside its "0x" or its
// exponent, where C sees a matching failure and glibc keeps the cut prefix; we read the number
// before the cut.
// The formats come from the tables of the test, so the C library gets them as variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(WideScan, NumbersMatchC) {
  auto skipped = [](const std::string& input, const std::string& format) {
    bool hexInput = input.find("0x") != std::string::npos;
    bool floatFormat = format.find_first_of("feg") != std::string::npos;
    if (hexInput && floatFormat) return true;
    return (input == "0x1f" && format == "%2x%n") || (input == "-0x10" && format == "%3i%n") ||
           (input == "1e-2" && format == "%2f%n") || (input == "+.5e1" && format == "%4f%n");
  };
  const char* const inputs[] = {"0",    "42",     "-17",  "+8",    "  12abc", "0x1f", "077",  "123456",
                                "-0",   "  -  5", "",     "abc",   "1.5",     "-2.25e2", ".5", "5.",
                                "12e3x", "1e-2",  "FFz",  "  0755 ", "-0x10",  "9.75E+1", "+.5e1"};
  const char* const intFormats[] = {"%d%n", "%i%n", "%x%n", "%X%n", "%o%n", "%u%n", "%3d%n", "%1d%n",
                                    "%2x%n", "%3i%n", " %d %n", "%d.%n"};
  const char* const floatFormats[] = {"%f%n", "%e%n", "%g%n", "%4f%n", "%2f%n", "%f.%n"};
  int cases = 0;
  for (const char* input : inputs) {
    std::u16string wideInput = nvtext::FromUtf8(input);
    for (const char* format : intFormats) {
      if (skipped(input, format)) continue;
      std::u16string wideFormat = nvtext::FromUtf8(format);
      int expected = -99, expectedUsed = -1, got = -99, gotUsed = -1;
      int expectedResult = sscanf(input, format, &expected, &expectedUsed);
      int gotResult = swscanf(wideInput.c_str(), wideFormat.c_str(), &got, &gotUsed);
      EXPECT_EQ(gotResult, expectedResult) << "\"" << input << "\" with " << format;
      EXPECT_EQ(got, expected) << "\"" << input << "\" with " << format;
      EXPECT_EQ(gotUsed, expectedUsed) << "\"" << input << "\" with " << format;
      ++cases;
    }
    for (const char* format : floatFormats) {
      if (skipped(input, format)) continue;
      std::u16string wideFormat = nvtext::FromUtf8(format);
      float expected = -99, got = -99;
      int expectedUsed = -1, gotUsed = -1;
      int expectedResult = sscanf(input, format, &expected, &expectedUsed);
      int gotResult = swscanf(wideInput.c_str(), wideFormat.c_str(), &got, &gotUsed);
      EXPECT_EQ(gotResult, expectedResult) << "\"" << input << "\" with " << format;
      EXPECT_EQ(got, expected) << "\"" << input << "\" with " << format;
      EXPECT_EQ(gotUsed, expectedUsed) << "\"" << input << "\" with " << format;
      ++cases;
    }
  }
  EXPECT_GT(cases, 380);
}
#pragma GCC diagnostic pop

TEST(WideScan, CountsAndEndOfInput) {
  int a = -1, b = -1, c = -1;
  struct Case {
    const WCHAR* input;
    const WCHAR* format;
    int result;
  };
  const Case cases[] = {
      {u"", u"%d", -1},               // input ends before the first conversion
      {u"   ", u"%d", -1},            // only white space: still the end of input
      {u"x", u"%d", 0},               // a mismatch is not the end of input
      {u"12", u"%d %d", 1},           // partial match: the count so far
      {u"12 x", u"%d %d", 1},
      {u"1 2 3", u"%d %d %d", 3},
      {u"12", u"%d:%d", 1},           // the literal finds the end after one conversion
      {u"", u"x%d", -1},              // the literal finds the end before any conversion
      {u"y", u"x%d", 0},
      {u"", u"", 0},
      {u"abc", u"abc", 0},            // literals only: nothing converted, no failure
      {u"5", u"%*d", 0},              // suppressed conversions are not counted
      {u"5", u"%*d%d", 0},            // ... but do count as a conversion for EOF
  };
  for (const Case& t : cases) {
    EXPECT_EQ(swscanf(t.input, t.format, &a, &b, &c), t.result)
        << "\"" << nvtext::ToUtf8(t.input) << "\" with \"" << nvtext::ToUtf8(t.format) << "\"";
  }
}

TEST(WideScan, DateTimeTextsAsTheSuiteStoresThem) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  EXPECT_EQ(swscanf(u"2009/10/14 11:51:07", u"%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20091014);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 115107);

  s = -1;
  EXPECT_EQ(swscanf(u"2009/10/14 11:51", u"%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 5);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(swscanf(u"11:51", u"%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 1);
  EXPECT_EQ(swscanf(u"11:51", u"%d:%d:%d", &h, &mi, &s), 2);

  // Fixed widths: a report issue time with its zone letter.
  WCHAR zone = 0;
  EXPECT_EQ(swscanf(u"141151Z", u"%2d%2d%2d%c", &d, &h, &mi, &zone), 4);
  EXPECT_EQ(d, 14);
  EXPECT_EQ(h, 11);
  EXPECT_EQ(mi, 51);
  EXPECT_EQ(zone, u'Z');
  EXPECT_EQ(swscanf(u"1411", u"%2d%2d%2d%c", &d, &h, &mi, &zone), 2);
  EXPECT_EQ(swscanf(u"1412/1518", u"%2d%2d/%2d%2d", &y, &mo, &d, &h), 4);
  EXPECT_EQ(y * 1000000 + mo * 10000 + d * 100 + h, 14121518);
}

TEST(WideScan, LongAndDoubleSizes) {
  // %ld writes exactly 32 bits.
  LONG values[3] = {0x11111111, 0x22222222, 0x33333333};
  EXPECT_EQ(swscanf(u"-7", u"%ld", &values[1]), 1);
  EXPECT_EQ(values[0], 0x11111111);
  EXPECT_EQ(values[1], -7);
  EXPECT_EQ(values[2], 0x33333333);

  DWORD checksum = 0;
  EXPECT_EQ(swscanf(u"4F", u"%lx", &checksum), 1);
  EXPECT_EQ(checksum, 0x4Fu);
  DWORD big = 0;
  EXPECT_EQ(swscanf(u"4000000000", u"%lu", &big), 1);
  EXPECT_EQ(big, 4000000000u);

  long long wide = 0;
  EXPECT_EQ(swscanf(u"-9000000000", u"%I64d", &wide), 1);
  EXPECT_EQ(wide, -9000000000LL);
  short sh = 0;
  EXPECT_EQ(swscanf(u"-12", u"%hd", &sh), 1);
  EXPECT_EQ(sh, -12);
  size_t sz = 0;
  EXPECT_EQ(swscanf(u"123456789012", u"%zu", &sz), 1);
  EXPECT_EQ(sz, 123456789012u);

  // %lf double, %f float, and %g/%e for floats too.
  double dbl = 0;
  float flt = 0, g = 0, e = 0;
  EXPECT_EQ(swscanf(u" 18.520000 : 1.25 2e3 -4.5E-1", u"%lf :%f %g %e", &dbl, &flt, &g, &e), 4);
  EXPECT_DOUBLE_EQ(dbl, 18.52);
  EXPECT_FLOAT_EQ(flt, 1.25f);
  EXPECT_FLOAT_EQ(g, 2000.0f);
  EXPECT_FLOAT_EQ(e, -0.45f);
}

TEST(WideScan, RecordTokensReadAsTheStoreWritesThem) {
  LONG chance = -1, rain = -1;
  float days = -1, sun = -1;
  EXPECT_EQ(swscanf(u"40:3:5.500000:120.000000", u"%ld:%ld:%f:%f", &chance, &rain, &days, &sun), 4);
  EXPECT_EQ(chance, 40);
  EXPECT_EQ(rain, 3);
  EXPECT_FLOAT_EQ(days, 5.5f);
  EXPECT_FLOAT_EQ(sun, 120.0f);

  days = sun = -1;
  EXPECT_EQ(swscanf(u"40:3:", u"%ld:%ld:%f:%f", &chance, &rain, &days, &sun), 2);
  // An empty position is not stepped over: the sunshine hours behind it are not read.
  EXPECT_EQ(swscanf(u"40:3::120.000000", u"%ld:%ld:%f:%f", &chance, &rain, &days, &sun), 2);
  EXPECT_FLOAT_EQ(sun, -1.0f);

  double speed = 0, gust = -1;
  EXPECT_EQ(swscanf(u" 18.520000 ", u"%lf:%lf", &speed, &gust), 1);
  EXPECT_DOUBLE_EQ(gust, -1);
  EXPECT_EQ(swscanf(u" NNE ", u"%ld", &chance), 0);
}

TEST(WideScan, NumberFormsAndWidths) {
  int i = 0, j = 0, k = 0, n = -1;
  EXPECT_EQ(swscanf(u"0x1A 017 -9", u"%i %i %i", &i, &j, &k), 3);
  EXPECT_EQ(i, 26);
  EXPECT_EQ(j, 15);
  EXPECT_EQ(k, -9);
  EXPECT_EQ(swscanf(u"0xff ff", u"%x %x", &i, &j), 2);
  EXPECT_EQ(i, 255);
  EXPECT_EQ(j, 255);
  EXPECT_EQ(swscanf(u"0xg", u"%x%n", &i, &n), 1);  // "0x" without a digit reads the 0
  EXPECT_EQ(i, 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(swscanf(u"777", u"%o", &i), 1);
  EXPECT_EQ(i, 511);
  EXPECT_EQ(swscanf(u"-12345", u"%3d%d", &i, &j), 2);  // the sign counts toward the width
  EXPECT_EQ(i, -12);
  EXPECT_EQ(j, 345);
  EXPECT_EQ(swscanf(u"+5", u"%d", &i), 1);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(swscanf(u"-", u"%d", &i), 0);

  // Decimal numbers only: no "inf", "nan" or hexadecimal floats; an exponent without digits is
  // left in the input; a width cuts the number.
  double d = 7;
  EXPECT_EQ(swscanf(u"info", u"%lf", &d), 0);
  EXPECT_EQ(swscanf(u"nan", u"%lf", &d), 0);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(swscanf(u"0x1p3", u"%lf%n", &d, &n), 1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(swscanf(u"12e+x", u"%lf%n", &d, &n), 1);
  EXPECT_EQ(d, 12);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(swscanf(u".5 5. -.25e1", u"%lf", &d), 1);
  EXPECT_EQ(d, 0.5);
  double rest = 0;
  EXPECT_EQ(swscanf(u"123.456", u"%3lf%lf", &d, &rest), 2);
  EXPECT_EQ(d, 123.0);
  EXPECT_DOUBLE_EQ(rest, 0.456);
  EXPECT_EQ(swscanf(u"123.456", u"%4lf%lf", &d, &rest), 2);  // "123." then "456"
  EXPECT_EQ(rest, 456.0);
}

TEST(WideScan, Scansets) {
  WCHAR text[64];
  int n = -1;
  struct Case {
    const WCHAR* input;
    const WCHAR* format;
    int result;
    std::u16string text;
    int used;  // characters consumed, from %n
  };
  const Case cases[] = {
      {u"abc123", u"%[a-z]%n", 1, u"abc", 3},
      {u"Hello|world", u"%[^|]%n", 1, u"Hello", 5},
      {u"|x", u"%[^|]%n", 0, u"", -1},          // nothing matches: a mismatch
      {u"  ab", u"%[a-z]%n", 0, u"", -1},       // scansets skip no white space
      {u"]]a]b", u"%[]a]%n", 1, u"]]a]", 4},   // ']' first is a member
      {u"a-b-c+", u"%[a-c-]%n", 1, u"a-b-c", 5},  // '-' last is a member
      {u"mz-q", u"%[z-a]%n", 1, u"mz", 2},        // a reversed range is the same range
      {u"1234567", u"%4[0-9]%n", 1, u"1234", 4},  // width
      {u"x^y", u"%[x^]%n", 1, u"x^", 2},          // '^' not first is a member
      {u"\u00e9t\u00e9 ok", u"%[^ ]%n", 1, u"\u00e9t\u00e9", 3},
  };
  for (const Case& c : cases) {
    text[0] = 0;
    n = -1;
    EXPECT_EQ(swscanf(c.input, c.format, text, &n), c.result) << nvtext::ToUtf8(c.format);
    if (c.result == 1) {
      EXPECT_EQ(std::u16string(text), c.text) << nvtext::ToUtf8(c.format);
    }
    EXPECT_EQ(n, c.used) << nvtext::ToUtf8(c.format);
  }
}

TEST(WideScan, EarthquakeTextWithPunctuationScanset) {
  const WCHAR* format =
      u"%04d%02d%02d%02d%02d%02d:%g:%g:%g:%g:%[A-Z ,.a-z-!\u00a3$%^&*(){};:'@#~/?.>,<]|%d";
  int y, mo, d, h, mi, s, dist = -1;
  float lat, lon, depth, mag;
  WCHAR place[128] = u"";
  EXPECT_EQ(swscanf(u"20091014115107:51.5:-0.25:10:4.5:Near Sampletown, (UK) - \u00a3$!|12", format, &y, &mo, &d,
                    &h, &mi, &s, &lat, &lon, &depth, &mag, place, &dist),
            12);
  EXPECT_EQ(y, 2009);
  EXPECT_EQ(s, 7);
  EXPECT_FLOAT_EQ(lon, -0.25f);
  EXPECT_FLOAT_EQ(mag, 4.5f);
  EXPECT_EQ(std::u16string(place), u"Near Sampletown, (UK) - \u00a3$!");
  EXPECT_EQ(dist, 12);

  // A place that begins with a digit does not scan: only the ten numbers are read.
  dist = -1;
  EXPECT_EQ(swscanf(u"20091014115107:51.5:-0.25:10:4.5:5km N of Sampletown|12", format, &y, &mo, &d, &h, &mi, &s,
                    &lat, &lon, &depth, &mag, place, &dist),
            10);
  EXPECT_EQ(dist, -1);
}

TEST(WideScan, TextsCharactersAndMarkers) {
  WCHAR word[16], second[16];
  char narrow[16];
  EXPECT_EQ(swscanf(u"  alpha\tbeta gamma", u"%s %s", word, second), 2);
  EXPECT_EQ(std::u16string(word), u"alpha");
  EXPECT_EQ(std::u16string(second), u"beta");
  EXPECT_EQ(swscanf(u"abcdefgh", u"%3s%s", word, second), 2);  // width
  EXPECT_EQ(std::u16string(word), u"abc");
  EXPECT_EQ(std::u16string(second), u"defgh");

  // %S and %hs store narrow text in Windows-1252; what 1252 lacks becomes '?'.
  EXPECT_EQ(swscanf(u"caf\u00e9\u20ac\u03a9 x", u"%S", narrow), 1);
  EXPECT_STREQ(narrow, "caf\xe9\x80?");
  EXPECT_EQ(swscanf(u"abc", u"%hs", narrow), 1);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(swscanf(u"abc", u"%ls", word), 1);
  EXPECT_EQ(std::u16string(word), u"abc");

  // %c takes the next character, white space included, and stores no terminator.
  WCHAR chars[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(swscanf(u" xyz", u"%c", chars), 1);
  EXPECT_EQ(chars[0], u' ');
  EXPECT_EQ(chars[1], u'#');
  EXPECT_EQ(swscanf(u"xyzw", u"%3c", chars), 1);
  EXPECT_EQ(std::u16string(chars, 4), u"xyz#");
  char c1 = 0;
  EXPECT_EQ(swscanf(u"\u00e9", u"%C", &c1), 1);
  EXPECT_EQ(c1, '\xe9');

  // %n counts characters consumed and is not counted itself; %% matches a percent sign.
  int value = 0, pos = -1, pos2 = -1;
  EXPECT_EQ(swscanf(u"  42 %  rest", u"%n%d %% %n", &pos, &value, &pos2), 1);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(pos2, 8);

  // Suppression skips the field and its argument.
  int kept = 0;
  EXPECT_EQ(swscanf(u"1 2 3", u"%*d %*s %d", &kept), 1);
  EXPECT_EQ(kept, 3);

  // White space in the format matches any run of white space, none included; other
  // characters must match exactly.
  int a = 0, b = 0;
  EXPECT_EQ(swscanf(u"7,8", u"%d , %d", &a, &b), 2);
  EXPECT_EQ(swscanf(u"7\u3000\u3000;8", u"%d ;%d", &a, &b), 2);  // ideographic blanks are white space
  EXPECT_EQ(swscanf(u"7 ;8", u"%d;%d", &a, &b), 1);
}
