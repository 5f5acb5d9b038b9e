// The shared small text helpers. The tables hold the cases in which the variants differ (case,
// which characters a trim removes, null texts), since each caller relies on its own rule.
#include <gtest/gtest.h>

#include <string>

#include "core/text/TextBasics.h"
#include "platform/text/wtext.h"

namespace {

std::string Show(const std::u16string& text) { return nvtext::ToUtf8(text); }

}  // namespace

TEST(TextBasics, ContainsStartsWithAndEndsWithKeepCase) {
  struct Case {
    std::u16string text, part;
    bool contains, starts, ends;
  } cases[] = {
      {u"#RADAR-ALL", u"RADAR", true, false, false},
      {u"#RADAR-ALL", u"#RADAR", true, true, false},
      {u"#RADAR-ALL", u"-ALL", true, false, true},
      {u"#RADAR-ALL", u"radar", false, false, false},  // case counts
      {u"ICON.PNG", u".png", false, false, false},
      {u"abc", u"", true, true, true},  // an empty part always fits
      {u"", u"", true, true, true},
      {u"", u"a", false, false, false},
      {u"ab", u"abc", false, false, false},  // a part longer than the text
      {u"TWILIGHTSTART", u"TWILIGHT", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text) + " / " + Show(c.part));
    EXPECT_EQ(Contains(c.text, c.part), c.contains);
    EXPECT_EQ(Contains(c.text.c_str(), c.part.c_str()), c.contains);
    EXPECT_EQ(StartsWith(c.text, c.part), c.starts);
    EXPECT_EQ(StartsWith(c.text.c_str(), c.part.c_str()), c.starts);
    EXPECT_EQ(EndsWith(c.text, c.part), c.ends);
  }
}

TEST(TextBasics, PointerFormsAreFalseForNullTexts) {
  EXPECT_FALSE(Contains(static_cast<LPCWSTR>(nullptr), u"a"));
  EXPECT_FALSE(Contains(u"a", static_cast<LPCWSTR>(nullptr)));
  EXPECT_FALSE(StartsWith(static_cast<LPCWSTR>(nullptr), u""));
  EXPECT_FALSE(StartsWith(u"a", static_cast<LPCWSTR>(nullptr)));
  EXPECT_FALSE(ContainsNoCase(nullptr, u"a"));
  EXPECT_FALSE(ContainsNoCase(u"a", nullptr));
}

TEST(TextBasics, ContainsNoCaseComparesLowerCasedTexts) {
  struct Case {
    std::u16string text, part;
    bool expected;
  } cases[] = {
      {u"templates\\OpenMeteoHistory.cwf", u"openmeteohistory", true},
      {u"ALERTS.CWF", u"alerts", true},
      {u"Straße", u"STRASSE", false},  // one code unit at a time: no expansion of ß
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", true},
      {u"\u212A", u"k", true},  // the Kelvin sign lower-cases to k, as _wcsicmp compares
      {u"abc", u"", true},
      {u"ab", u"abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContainsNoCase(c.text.c_str(), c.part.c_str()), c.expected)
        << Show(c.text) << " / " << Show(c.part);
  }
}

TEST(TextBasics, UpperAndLowerCaseEachCodeUnit) {
  struct Case {
    std::u16string text, upper, lower;
  } cases[] = {
      {u"Icon-Large.png", u"ICON-LARGE.PNG", u"icon-large.png"},
      {u"\u00E9t\u00E9 \u00C9T\u00C9", u"\u00C9T\u00C9 \u00C9T\u00C9",
       u"\u00E9t\u00E9 \u00E9t\u00E9"},
      {u"stra\u00DFe", u"STRA\u00DFE", u"stra\u00DFe"},  // ß has no single upper code unit
      {u"\u212A", u"\u212A", u"k"},
      {u"#12 - 3", u"#12 - 3", u"#12 - 3"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.text), c.upper) << Show(c.text);
    EXPECT_EQ(LowerCase(c.text), c.lower) << Show(c.text);
  }
}

TEST(TextBasics, UpperCaseAsciiLeavesOtherBytes) {
  EXPECT_EQ(UpperCaseAscii("countrypositions.txt"), "COUNTRYPOSITIONS.TXT");
  EXPECT_EQ(UpperCaseAscii("S\xE3o Paulo"), "S\xE3O PAULO");  // a Windows-1252 byte stays
  EXPECT_EQ(UpperCaseAscii("az{`@["), "AZ{`@[");
  EXPECT_EQ(UpperCaseAscii(""), "");
}

// TrimmedBlanks keeps what a feed or a file line may mean (no-break spaces, form feeds);
// TrimmedWhiteSpace removes everything the platform calls white space.
TEST(TextBasics, TheTwoTrimsDifferOnlyInWhatCountsAsBlank) {
  struct Case {
    std::u16string text, blanks, whiteSpace;
  } cases[] = {
      {u"  a \r\n", u"a", u"a"},
      {u"a ", u"a", u"a"},
      {u"\t\tlead", u"lead", u"lead"},
      {u" in side ", u"in side", u"in side"},
      {u" \t\r\n ", u"", u""},
      {u"", u"", u""},
      {u"\u00A0keep\u00A0", u"\u00A0keep\u00A0", u"keep"},
      {u"\v\fx\f", u"\v\fx\f", u"x"},
      {u"\u3000x\u2003", u"\u3000x\u2003", u"x"},
      {u" \u00A0 x", u"\u00A0 x", u"x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimmedBlanks(c.text), c.blanks) << Show(c.text);
    EXPECT_EQ(TrimmedWhiteSpace(c.text), c.whiteSpace) << Show(c.text);
  }
}
