/*
 * Checks wide-character printf output in two ways: against glibc's snprintf where both should
 * agree, and against literal texts where the conventions differ, as with a 32-bit l, narrow %S and
 * the handling of full buffers. The sweeps combine shared flag, width and precision tables with a
 * list of values and pass them to a helper that returns an empty string on agreement, so the texts
 * left over are the failures. Buffer tests fill an array with a guard value first and look for
 * changed cells afterwards. One test switches the process locale and has to switch back, because
 * the C side of the comparisons would otherwise print a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// Formats the same ASCII format and arguments with glibc's snprintf and with our swprintf and
// returns a description of any difference (empty when they agree).
// The formats come from the tables below, so the C library gets them as variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::string CompareWithC(const std::string& format, Args... args) {
  // 1024 leaves ample room for the table formats: the largest double with %.12f takes 309 digits,
  // a point and 12 decimals, plus the sign and the brackets.
  char expected[1024];
  int expectedLength = snprintf(expected, sizeof expected, format.c_str(), args...);
  WCHAR got[1024];
  std::u16string wideFormat = nvtext::FromUtf8(format);
  int gotLength = swprintf(got, 1024, wideFormat.c_str(), args...);
  std::string gotText = nvtext::ToUtf8(got);
  // The return values are compared too, so a correct text with a wrong count is still reported.
  if (gotText != expected || gotLength != expectedLength) {
    return "format \"" + format + "\": C gives \"" + expected + "\" (" + std::to_string(expectedLength) +
           "), we give \"" + gotText + "\" (" + std::to_string(gotLength) + ")";
  }
  return std::string();
}
#pragma GCC diagnostic pop

// Several entries pair flags of which C ignores one: '-' overrides '0', and '+' overrides the
// blank. Their order in the format must not matter.
const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-#", "+ ", "-+#0"};
// Width 1 matters for empty output: "%1.0d" of 0 has no digits and so prints one blank.
const char* const kWidths[] = {"", "1", "7", "15"};
// A lone "." means precision 0, which differs from no precision: "%.d" of 0 prints nothing, "%d"
// prints 0. For integers a precision also switches the '0' flag off.
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".3", ".12"};

}  // namespace

TEST(WideFormat, IntegerConversionsMatchC) {
  // The minimum is included because its magnitude does not fit in an int, so negating it as an int
  // would overflow. The unsigned conversions read the same bits, so -1 prints as 4294967295 with
  // %u.
  const int values[] = {0, 1, -1, 7, -42, 255, 65536, 123456789, std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min()};
  std::vector<std::string> failures;
  int cases = 0;
  for (const char* flags : kFlags) {
    for (const char* width : kWidths) {
      for (const char* precision : kPrecisions) {
        for (char conv : std::string("diuxXo")) {
          // The brackets make leading and trailing blanks visible in a failure message. Flags
          // "-0", width "15" and precision ".3" give "[%-015.3d]".
          std::string format = std::string("[%") + flags + width + precision + conv + "]";
          for (int v : values) {
            ++cases;
            std::string diff = CompareWithC(format, v);
            if (!diff.empty()) failures.push_back(diff);
          }
        }
      }
    }
  }
  // 13 flag sets, 4 widths, 6 precisions, 6 conversions and 10 values make 18720 cases; the bound
  // catches a table or loop that has shrunk by accident.
  EXPECT_GT(cases, 10000);
  // One mistake can break thousands of combinations, so 20 are shown in full and the next check
  // gives the total.
  for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " differ";
}

TEST(WideFormat, FloatingConversionsMatchC) {
  // The values aim at rounding and at the ends of the range. 0.5, 1.5 and 2.5 are exact ties that
  // "%.0f" rounds to even, giving 0, 2 and 2; 99999.95 carries through all its digits with "%.3e"
  // and becomes 1.000e+05; -0.0 must keep its sign.
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, 123.456, -987654.321, 1e-5,
                           1.25e-7, 6.02214076e23, 1e100, -1e-300, 4.9e-324, 99999.95,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::nan("")};
  std::vector<std::string> failures;
  int cases = 0;
  for (const char* flags : kFlags) {
    for (const char* width : kWidths) {
      for (const char* precision : kPrecisions) {
        for (char conv : std::string("eEfFgGaA")) {
          std::string format = std::string("[%") + flags + width + precision + conv + "]";
          for (double v : values) {
            ++cases;
            std::string diff = CompareWithC(format, v);
            if (!diff.empty()) failures.push_back(diff);
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 30000);
  for (size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " differ";
}

TEST(WideFormat, SizesAndStarArgumentsMatchC) {
  // The h sizes cut their argument: 70000 prints as 4464 with %hd, 200 as -56 with %hhd and 300 as
  // 44 with %hhu. A negative star width means left-justified, so -6 acts like "%-6d", and a
  // negative star precision counts as absent, so 1.5 prints as 1.500000.
  std::vector<std::string> diffs = {
      CompareWithC("%lld|%llu|%llx", -9000000000000000000LL, 18000000000000000000ULL, 0x123456789abcdefULL),
      CompareWithC("%hd|%hu|%hhd|%hhu", 70000, 70000, 200, 300),
      CompareWithC("%zu|%zd|%zx", static_cast<size_t>(1) << 40, static_cast<ptrdiff_t>(-5), static_cast<size_t>(255)),
      CompareWithC("%*d|%-*d|%.*f|%*.*e", 6, 42, 6, 42, 2, 3.14159, 12, 3, 2.5e10),
      CompareWithC("%*d|%.*d|%.*f", -6, 42, -1, 42, -3, 1.5),
      CompareWithC("%Lf|%.3Le|%Lg", 1.5L, 123456.789L, 1e-20L),
      CompareWithC("%2.1f|%2.2f|%3.3f|%1.3f|%1.0f|%3.1f", 21.35, 0.005, 10.0, -3.0005, 2.5, -0.04),
      CompareWithC("%04d/%02d/%02d %02d:%02d:%02d", 2009, 10, 14, 11, 51, 7),
      CompareWithC("0x%08X:0x%08X", 0x1234u, 0xdeadbeefu),
      CompareWithC("%d%%|%5%|%c|%-3c|", 50, 'x', 'y'),
  };
  for (const std::string& d : diffs) EXPECT_TRUE(d.empty()) << d;
}

TEST(WideFormat, LongIsThirtyTwoBits) {
  WCHAR buf[128];
  LONG minusFive = -5;
  DWORD big = 4000000000u;
  DWORD bits = 0xDEADBEEFu;
  LONG most = std::numeric_limits<LONG>::min();
  // The 7 and 8 at the end show that the arguments stay in step after the l conversions. Where the
  // native long has 64 bits, -5 also shows that the value is cut to 32 bits and sign-extended.
  int n = swprintf(buf, 128, u"%ld %lu %lx %lX %li %d %ld", minusFive, big, bits, bits, most, 7, 8);
  EXPECT_EQ(std::u16string(buf), u"-5 4000000000 deadbeef DEADBEEF -2147483648 7 8");
  EXPECT_EQ(n, 47);

  // 64-bit sizes and the double sizes of l.
  swprintf(buf, 128, u"%I64d %I64u %lld %lf %le %lg", -1234567890123LL, 18446744073709551615ULL,
           9000000000LL, 1.5, 2.0, 0.25);
  EXPECT_EQ(std::u16string(buf), u"-1234567890123 18446744073709551615 9000000000 1.500000 2.000000e+00 0.25");
}

TEST(WideFormat, WideAndNarrowTextConventions) {
  WCHAR buf[256];
  // %s and %c wide, %S and %C narrow (Windows-1252), h always narrow, l always wide.
  int n = swprintf(buf, 256, u"[%s|%S|%hs|%ls|%c|%C|%hc|%lc]", u"wide \u00e9\u20ac", "narrow \xe9\x80", "h",
                   u"l", u'\u03a9', 'c', '\xe9', u'\u20ac');
  // Byte 0x80 tells the code pages apart: it is the euro sign in 1252 but a control character in
  // Latin-1.
  EXPECT_EQ(std::u16string(buf), u"[wide \u00e9\u20ac|narrow \u00e9\u20ac|h|l|\u03a9|c|\u00e9|\u20ac]");
  EXPECT_EQ(n, static_cast<int>(wcslen(buf)));

  // Width, precision and justification count UTF-16 characters, for both kinds of text.
  swprintf(buf, 256, u"[%5s][%-5s][%.2s][%6.3S][%-4C]", u"ab", u"\u00e9x", u"abcdef", "abcdef", 'z');
  // The precision cuts before the width pads: "%6.3S" turns "abcdef" into "abc" and then adds
  // three blanks. The accented letter counts as one character, although it takes two bytes in
  // UTF-8.
  EXPECT_EQ(std::u16string(buf), u"[   ab][\u00e9x   ][ab][   abc][z   ]");

  // A null text prints "(null)", wide or narrow; a precision cuts it like any text.
  swprintf(buf, 256, u"%s|%S|%.3s|%8s", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr),
           static_cast<const WCHAR*>(nullptr), static_cast<const WCHAR*>(nullptr));
  EXPECT_EQ(std::u16string(buf), u"(null)|(null)|(nu|  (null)");

  // The layouts the suite writes, such as the station text and trace lines.
  swprintf(buf, 256, u"%4s:%5s|%f|%f|%f|%s", u"XXYZ", u"", 0.25, 51.5, 24.0, u"Example Field");
  EXPECT_EQ(std::u16string(buf), u"XXYZ:     |0.250000|51.500000|24.000000|Example Field");
  swprintf(buf, 256, u"%-40s\"%.50s", u"skip_to(\"x\")", u"page text");
  EXPECT_EQ(std::u16string(buf), u"skip_to(\"x\")                            \"page text");
}

TEST(WideFormat, PointerAndUnknownConversions) {
  WCHAR buf[128];
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xABC123));
  swprintf(buf, 128, u"%p", p);
  // %p prints two upper-case digits for each pointer byte, without "0x". With 8-byte pointers that
  // is ten zeros before the six digits of ABC123.
  std::u16string expected(sizeof(void*) * 2 - 6, u'0');
  expected += u"ABC123";
  EXPECT_EQ(std::u16string(buf), expected);

  // %n writes nothing anywhere; unknown conversions appear as written and take no argument.
  int n = swprintf(buf, 128, u"a%nb%yc%d", 5);
  // The 5 reaches %d only if neither %n nor %y has consumed it.
  EXPECT_EQ(std::u16string(buf), u"a%nb%yc5");
  EXPECT_EQ(n, 8);
  swprintf(buf, 128, u"end%-5");
  EXPECT_EQ(std::u16string(buf), u"end%-5");
}

TEST(WideFormat, SwprintfNeverWritesPastCount) {
  // A cell that still holds this value was not written; none of the texts used here contains it.
  const WCHAR kGuard = 0xA5A5;
  WCHAR buf[32];
  struct Case {
    // Capacity in characters, terminator included: 8 leaves room for seven characters of text.
    size_t count;
    const WCHAR* text;
    int result;
    std::u16string content;
  };
  const Case cases[] = {
      {8, u"abcdefghijkl", -1, u"abcdefg"},  // cut and terminated
      {8, u"abcdefg", 7, u"abcdefg"},        // exactly fits with its terminator
      {8, u"abcdefgh", -1, u"abcdefg"},      // one too long
      {1, u"abc", -1, u""},
      {8, u"", 0, u""},
  };
  for (const Case& c : cases) {
    for (WCHAR& w : buf) w = kGuard;
    int r = swprintf(buf, c.count, u"%s", c.text);
    EXPECT_EQ(r, c.result) << nvtext::ToUtf8(c.text) << " in " << c.count;
    EXPECT_EQ(std::u16string(buf), c.content);
    for (size_t i = c.count; i < 32; ++i) ASSERT_EQ(buf[i], kGuard) << "written at " << i;
  }

  // A count of 0 writes nothing at all.
  for (WCHAR& w : buf) w = kGuard;
  // With no room even for the terminator, the call must report failure and leave the buffer alone.
  EXPECT_EQ(swprintf(buf, 0, u"x"), -1);
  EXPECT_EQ(buf[0], kGuard);

  // Padding and numbers beyond the buffer are not written either.
  for (WCHAR& w : buf) w = kGuard;
  // The first field alone is 99 blanks and a 5, so nine blanks and the terminator already fill the
  // ten places.
  EXPECT_EQ(swprintf(buf, 10, u"%100d|%-50f|%0*d", 5, 1.0, 200, 3), -1);
  EXPECT_EQ(std::u16string(buf), std::u16string(9, u' '));
  for (size_t i = 10; i < 32; ++i) ASSERT_EQ(buf[i], kGuard);
}

TEST(WideFormat, SnwprintfLeavesNoTerminatorWhenFull) {
  const WCHAR kGuard = 0xA5A5;
  WCHAR buf[32];
  struct Case {
    const WCHAR* text;
    int result;
    // How many characters of the text must be in the buffer, not counting a terminator.
    size_t written;
    bool terminated;
  };
  const Case cases[] = {
      {u"abc", 3, 3, true},          // shorter than count: written and terminated
      {u"abcdefgh", 8, 8, false},    // exactly count: no terminator, count returned
      {u"abcdefghijk", -1, 8, false},  // longer: count characters, no terminator, -1
  };
  for (const Case& c : cases) {
    for (WCHAR& w : buf) w = kGuard;
    int r = _snwprintf(buf, 8, u"%s", c.text);
    EXPECT_EQ(r, c.result) << nvtext::ToUtf8(c.text);
    // Compared by explicit length, because a full buffer has no terminator to stop at.
    EXPECT_EQ(std::u16string(buf, c.written), std::u16string(c.text, c.written));
    if (c.terminated) {
      EXPECT_EQ(buf[c.written], 0);
    }
    // For "abc" the guard must begin at index 4, right after the terminator, so the rest of the
    // buffer is not padded with zeros as strncpy would do.
    for (size_t i = c.terminated ? c.written + 1 : 8; i < 32; ++i) ASSERT_EQ(buf[i], kGuard) << "written at " << i;
  }
  for (WCHAR& w : buf) w = kGuard;
  EXPECT_EQ(_snwprintf(buf, 0, u"%d", 12), -1);
  EXPECT_EQ(buf[0], kGuard);
}

namespace {
// Turns ordinary arguments into a va_list, which a test cannot write out directly at the call.
int CallVsnwprintf(WCHAR* buf, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int r = _vsnwprintf(buf, count, format, args);
  va_end(args);
  return r;
}
}  // namespace

TEST(WideFormat, VaListFormsAndStringHelper) {
  WCHAR buf[16];
  EXPECT_EQ(CallVsnwprintf(buf, 16, u"%d-%s", 12, u"ab"), 5);
  EXPECT_EQ(std::u16string(buf), u"12-ab");

  // The string helper has no length limit.
  std::u16string longText = nvtext::Format(u"%s%5000d|%S", u"start", 7, "end");
  // Five characters of "start", a field 5000 wide and the four of "|end" make 5009.
  EXPECT_EQ(longText.size(), 5u + 5000u + 4u);
  EXPECT_EQ(longText.substr(0, 5), u"start");
  EXPECT_EQ(longText.substr(longText.size() - 6), u" 7|end");
  EXPECT_EQ(nvtext::Format(u"%.3f", 2.0), u"2.000");
}

TEST(WideFormat, DecimalPointIgnoresProcessLocale) {
  // Build a small locale with a decimal comma in this test's own device folder.
  std::string dir = nvtest::DeviceRoot() + "/locales";
  std::string source = dir + "/comma.src";
  // The doubled backslashes leave \n for the shell's printf to expand. The source defines
  // LC_NUMERIC alone, and -c makes localedef write its output in spite of warnings about what it
  // lacks.
  std::string cmd = "mkdir -p " + dir + " && printf 'LC_NUMERIC\\ndecimal_point \",\"\\nthousands_sep \".\"\\n"
                    "grouping 3;3\\nEND LC_NUMERIC\\n' > " + source + " && localedef -c -i " + source +
                    " -f ANSI_X3.4-1968 " + dir + "/xx_XX >/dev/null 2>&1";
  int built = system(cmd.c_str());
  // glibc looks for locales in LOCPATH, so it must be set before setlocale is called. Whether the
  // locale loads decides if the test is skipped; the command's status only goes into the message.
  setenv("LOCPATH", dir.c_str(), 1);
  if (setlocale(LC_ALL, "xx_XX") == nullptr) GTEST_SKIP() << "cannot build a locale here (" << built << ")";
  char narrow[32];
  snprintf(narrow, sizeof narrow, "%.2f", 1.5);
  ASSERT_STREQ(narrow, "1,50");  // the process locale really has a decimal comma

  WCHAR buf[64];
  swprintf(buf, 64, u"%.2f %g %e", 1.5, 0.25, 1000.0);
  EXPECT_EQ(std::u16string(buf), u"1.50 0.25 1.000000e+03");
  double d = 0;
  EXPECT_EQ(swscanf(u"3.75", u"%lf", &d), 1);
  EXPECT_EQ(d, 3.75);
  EXPECT_EQ(wcstod(u"2.5", nullptr), 2.5);
  // The locale belongs to the whole process, so later tests in the same run would inherit the
  // comma.
  setlocale(LC_ALL, "C");
}

namespace {
// CompareWithC without a length limit, through the string helper.
// The formats are the cases' own, so the C library gets them as variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
std::string CompareLongWithC(const std::string& format, T value) {
  // The first call only measures. The string gets one extra place for the terminator, which the
  // resize then drops.
  int n = snprintf(nullptr, 0, format.c_str(), value);
  std::string expected(static_cast<size_t>(n) + 1, '\0');
  snprintf(expected.data(), expected.size(), format.c_str(), value);
  expected.resize(static_cast<size_t>(n));
  std::string got = nvtext::ToUtf8(nvtext::Format(nvtext::FromUtf8(format).c_str(), value).c_str());
  if (got == expected) return std::string();
  // These texts run to tens of thousands of characters, so the message gives the lengths and the
  // first differing position instead of the texts.
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "format \"" + format + "\": lengths " + std::to_string(expected.size()) + " and " +
         std::to_string(got.size()) + ", first difference at " + std::to_string(at);
}
#pragma GCC diagnostic pop
}  // namespace

TEST(WideFormat, PrecisionsBeyondEveryDigitMatchC) {
  // The smallest double is 2^-1074, whose exact expansion ends at the 1074th decimal. "%.20000f"
  // therefore has to print every real digit and then go on with zeros.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const long double tinyLong = std::numeric_limits<long double>::denorm_min();
  std::vector<std::string> diffs = {
      CompareLongWithC("[%.20000f]", 1.5),
      CompareLongWithC("[%.20000f]", tiny),
      CompareLongWithC("[%-+25.20000e]", -1e300),
      CompareLongWithC("[%030000.20000f]", -1.5),
      CompareLongWithC("[%#.20000g]", 1.5),
      CompareLongWithC("[%#.20000G]", 1e-300),
      CompareLongWithC("[%.20000g]", 1.0 / 3.0),
      CompareLongWithC("[%.20000a]", 0.1),
      CompareLongWithC("[%.20000f]", -std::numeric_limits<double>::infinity()),
      CompareLongWithC("[%.20000Lf]", tinyLong),
      CompareLongWithC("[%.20000Le]", tinyLong),
      CompareLongWithC("[%+.20000d]", -42),
      CompareLongWithC("[%#.20000o]", 8u),
      CompareLongWithC("[%#25000.20000X]", 0xbeefu),
  };
  for (const std::string& d : diffs) EXPECT_TRUE(d.empty()) << d;
}

// A precision near the largest there is would need gigabytes if the whole number were made
// before being cut; the output stops at the buffer instead.
TEST(WideFormat, HugePrecisionIsCutAtTheBuffer) {
  WCHAR buf[16];
  struct Case {
    int result;
    std::u16string text;
  };
  // The swprintf call is an argument of check, so it has already filled buf when this body reads
  // it.
  auto check = [&](const Case& c, int r, const char* what) {
    EXPECT_EQ(r, c.result) << what;
    EXPECT_EQ(std::u16string(buf), c.text) << what;
  };
  // Sixteen places hold 15 characters and the terminator: "1." and 13 decimals here. Signs and
  // "0x" use up places as well, so -42 with %d shows a minus and 14 zeros, its own digits lying
  // far beyond the cut.
  check({-1, u"1.5000000000000"}, swprintf(buf, 16, u"%.2000000000f", 1.5), "f");
  check({-1, u"-1.500000000000"}, swprintf(buf, 16, u"%.2000000000e", -1.5), "e");
  check({-1, u"0.2500000000000"}, swprintf(buf, 16, u"%#.2000000000g", 0.25), "#g");
  check({-1, u"1.5000000000000"}, swprintf(buf, 16, u"%.2000000000Lf", 1.5L), "Lf");
  check({-1, u"-00000000000000"}, swprintf(buf, 16, u"%.2000000000d", -42), "d");
  check({-1, u"0x0000000000000"}, swprintf(buf, 16, u"%#.2000000000x", 255u), "#x");
  // Nothing to add: %g drops trailing zeros and an infinity has no digits.
  check({4, u"0.25"}, swprintf(buf, 16, u"%.2000000000g", 0.25), "g");
  check({3, u"inf"}, swprintf(buf, 16, u"%.2000000000f", std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(_snwprintf(buf, 4, u"%.2000000000f|%d", 2.0, 3), -1);
  // _snwprintf leaves a full buffer without a terminator, so exactly four characters are read.
  EXPECT_EQ(std::u16string(buf, 4), u"2.00");
}
